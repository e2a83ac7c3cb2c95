// Menus (a grid of level or menu tiles) and result screens (a title, the drive's time, try
// again and back), both over a small 3D backdrop.
#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/level_gen.h"

namespace levelgen {
namespace {

// The colour tells what a tile leads to: a level, another menu, or a page outside the game. The
// extras row borrows the menu colour for its scene buttons.
const char* kTileColor = "#f28c28";
const char* kMenuTileColor = "#3d7bd9";
const char* kLinkTileColor = "#2e9e6a";

// Camera, sun, sky and a road between buildings, in the description's colours.
void Backdrop(Json& objects, const Json& d) {
    // Optional, as is each colour in it: a description with no "backdrop", or with only some of
    // its keys, gets the defaults given below.
    Json b = d.value("backdrop", Json::object());
    Json camera = Object("Main Camera", {0, 2.4, -11}, {4, 0, 0});
    camera["tag"] = "MainCamera";
    Json cam = Component("Camera");
    cam["fieldOfView"] = 55;
    Add(camera, cam);
    Add(camera, Component("AudioListener"));
    objects.push_back(camera);

    Json sun = Object("Sun", {}, {45, 35, 0});
    Json light = Component("Light");
    light["color"] = "#fff4e0";
    light["intensity"] = 1.1;
    Add(sun, light);
    objects.push_back(sun);

    Json env = Object("Environment");
    Json rs = Component("RenderSettings");
    rs["ambientColor"] = "#6f7f99";
    rs["skyColor"] = b.value("sky", "#8ec9f0");
    rs["fog"] = true;
    rs["fogColor"] = b.value("fog", "#b8d4e8");
    rs["fogStart"] = 80;
    rs["fogEnd"] = 420;
    Add(env, rs);
    objects.push_back(env);

    // Ground, road and stripes are thin boxes stacked so that no two top faces share a height: the
    // ground's top is at 0, the road's at 0.02, the stripes' at 0.04. Coinciding faces would
    // flicker.
    objects.push_back(
        Shape("Ground", "box", {0, -0.05, 40}, {}, {200, 0.1, 200}, b.value("ground", "#5d8a4a")));
    objects.push_back(Shape("Road", "box", {0, 0.01, 40}, {}, {10, 0.02, 200}, "#3b3d42"));
    // Twelve dashes down the middle of the road, 8 apart and 3 long, with centres from z = -4 to z
    // = 84.
    for (int i = 0; i < 12; ++i)
        objects.push_back(Shape(fmt::format("Stripe {}", i), "box", {0, 0.03, -4.0 + 8 * i}, {},
                                {0.3, 0.02, 3}, "#f2f2e6"));
    // One colour for each building of the loop below, which indexes this array directly: more
    // buildings need more colours here.
    static const char* kBuildingColors[] = {"#c9b79c", "#b0c4d8", "#d8a48f",
                                            "#c4d8b0", "#a9a9c9", "#e0c080"};
    // Heights come from a fixed pattern, not from chance, so the same description makes the same
    // file on each run. (i * 7) % 5 goes 0, 2, 4, 1, 3, 0, which gives heights of 9, 17, 25, 13,
    // 21 and 9. Even numbers stand on the left, odd ones on the right, and a centre at h / 2 puts
    // the foot on the ground.
    for (int i = 0; i < 6; ++i) {
        double side = i % 2 == 0 ? -1 : 1;
        double h = 9 + 4 * ((i * 7) % 5);
        objects.push_back(Shape(fmt::format("Building {}", i), "box",
                                {side * (20 + 2 * (i % 3)), h / 2, 24.0 + 14 * i}, {}, {10, h, 10},
                                kBuildingColors[i]));
    }
}

Json Canvas() {
    Json o = Object("Canvas");
    Add(o, Component("Canvas"));
    return o;
}

Json Label(std::string_view name, const Rect& r, std::string_view text, int size,
           std::string_view color) {
    Json o = Object(name);
    Add(o, Layout(r));
    Add(o, TextComponent(text, size, color));
    return o;
}

// What MakeTile hands to MenuScene. `name` becomes the button object's name, so it is also part of
// the path that picks the first selected button; `caption` is the large text; `label` is the small
// line under it, empty for none.
struct Tile {
    std::string name, caption, label;
    Json onClick;
    std::string color;
};

// What a tile of a menu shows and does: a level of the game (by its button class) or
// another menu (through an ExampleTT of its own under "Buttons").
Tile MakeTile(const Json& t, const Descriptions& all, Json& buttons, Json& componentsSeen) {
    // The keys are tried in the order level, link, menu, and the first one present decides. Each
    // branch does two things that must agree: it puts the component that does the work on or under
    // `buttons`, and it writes an onClick that names that object and component. Renaming one
    // without the other leaves a button that calls nothing.
    Tile tile;
    if (t.contains("level")) {
        std::string level = t["level"];
        std::string button = LevelButtonFor(level);
        // The level need not have a description among `all`: without one, or with one that has no
        // title, the label stays empty unless the tile gives its own.
        auto d = all.find(level);
        tile.name = "Level " + level;
        tile.caption = t.value("caption", level);
        tile.label = t.value("label", d == all.end() ? "" : d->second.value("title", ""));
        tile.color = kTileColor;
        if (button.empty()) {
            // A scene no button class names: an ExampleTT of its own.
            Json& link = Child(buttons, Object(level));
            Json tt = Component("ExampleTT");
            tt["NewLevel"] = level;
            Add(link, tt);
            tile.onClick = Json::array({Call("Buttons/" + level, "ExampleTT", "Loadlevel")});
            return tile;
        }
        tile.onClick = Json::array({Call("Buttons", button, "Loadlevel")});
        // A button class sits on the shared "Buttons" object itself, so it is added once however
        // many tiles use it. `componentsSeen` keeps that record across the calls for one menu.
        if (!componentsSeen.contains(button)) {
            componentsSeen[button] = true;
            Add(buttons, Component(button));
        }
    } else if (t.contains("link")) {
        // A link button: the tile opens one of the maker's pages outside the game.
        std::string link = t["link"];
        tile.name = t.value("caption", link);
        tile.caption = t.value("caption", link);
        tile.label = t.value("label", "");
        Add(Child(buttons, Object(link)), Component(link));
        tile.onClick = Json::array({Call("Buttons/" + link, link, "UrlLinkOrWeb")});
        tile.color = kLinkTileColor;
    } else {
        // The last of the three kinds, so a tile that names none of them ends here and stops the
        // tool with a message instead of making a dead button.
        if (!t.contains("menu"))
            throw DescriptionError("a tile names a \"level\", a \"menu\" or a \"link\"");
        std::string menu = t["menu"];
        tile.name = t.value("caption", menu);
        tile.caption = t.value("caption", menu);
        tile.label = t.value("label", "");
        // Each destination gets an object of its own, because the scene to load is a field of the
        // ExampleTT and the click finds that component by object path. Several on one object could
        // not be told apart.
        Json& link = Child(buttons, Object(menu));
        Json tt = Component("ExampleTT");
        tt["NewLevel"] = menu;
        Add(link, tt);
        tile.onClick = Json::array({Call("Buttons/" + menu, "ExampleTT", "Loadlevel")});
        tile.color = kMenuTileColor;
    }
    return tile;
}

}  // namespace

// Button sounds: a "Sounds" object that plays them, and every button of the scene calling
// it when pointed at and when clicked.
void AddButtonSounds(Json& objects) {
    // The lambda is handed itself as `self` so that it can recurse into children. The written
    // return type is needed, since a recursive call inside the body could not have its type
    // deduced. Only components written out in `objects` are reached: an object that merely names a
    // prefab shows none of the prefab's buttons here.
    auto walk = [](auto& self, Json& o) -> void {
        if (o.contains("components"))
            for (Json& c : o["components"])
                if (c["type"] == "Button") {
                    // The click sound is appended after the button's own calls and leaves them in
                    // place, whereas the pointer-enter list below is replaced. Call this once for
                    // a scene, after its buttons are in: a second pass would append another click
                    // sound and add another "Sounds" object.
                    c["onClick"].push_back(Call("Sounds", "BSOKAY", "ClickAudio"));
                    c["onPointerEnter"] = Json::array({Call("Sounds", "BSOKAY", "HoverAudio")});
                }
        if (o.contains("children"))
            for (Json& child : o["children"])
                self(self, child);
    };
    for (Json& o : objects)
        walk(walk, o);
    Json sounds = Object("Sounds");
    Json source = Component("AudioSource");
    source["playOnAwake"] = false;
    source["volume"] = 0.7;
    Add(sounds, source);
    Json bsokay = Component("BSOKAY");
    bsokay["new1"] = "Sounds";
    bsokay["hover1"] = "audio/hover.wav";
    bsokay["click1"] = "audio/click.wav";
    Add(sounds, bsokay);
    objects.push_back(sounds);
}

namespace {

// A row of buttons to scenes beside the tiles ("extras": caption and scene) and a Quit
// button ("quit": true). The loads are at once (ChangeScene1): a level left by the back key
// while paused keeps game time stopped, and a wait would hang there.
void Extras(Json& canvas, Json& buttons, const Json& d) {
    const Json extras = d.value("extras", Json::array());
    const bool quit = d.value("quit", false);
    // Leaves before anything is created, so a menu with neither key has no "Extras" object and no
    // unused components.
    if (extras.empty() && !quit) return;
    std::vector<std::pair<std::string, Json>> row;  // caption, onClick
    for (const Json& e : extras) {
        if (!e.contains("caption") || !e.contains("scene"))
            throw DescriptionError("an extra names a \"caption\" and a \"scene\"");
        row.emplace_back(
            e["caption"],
            Json::array({Call("Buttons", "ChangeScene1", "ChangeToScene", e["scene"])}));
    }
    if (quit) row.emplace_back("Quit", Json::array({Call("Buttons", "Exit", "ClickExit")}));
    // One ChangeScene1 serves the whole row, because the scene travels as an argument of each
    // call, unlike ExampleTT, which holds its scene in a field. Each component is added only when
    // a button of the row calls it.
    if (!extras.empty()) Add(buttons, Component("ChangeScene1"));
    if (quit) Add(buttons, Component("Exit"));

    const double w = 170, h = 52, gap = 16;
    // Each button takes its width plus a gap, less the gap after the last. Two extras and Quit
    // make 3 * 186 - 16 = 542, and the loop below centres them at -186, 0 and 186.
    const double rowW = static_cast<double>(row.size()) * (w + gap) - gap;
    Json& bar = Child(canvas, Object("Extras"));
    // Anchor and pivot are both at the bottom, so the bar's lower edge is 112 above the canvas's,
    // clear of the "Last Drive" line at 64.
    Add(bar, Layout({.anchorY = 0, .y = 112, .width = rowW, .height = h, .pivotY = 0}));
    for (size_t i = 0; i < row.size(); ++i) {
        // Quit was appended last, so the last place is Quit's, but only when the description asked
        // for it; otherwise the last button is an ordinary extra.
        bool isQuit = quit && i + 1 == row.size();
        Child(bar,
              ButtonWidget(row[i].first,
                           {.x = -rowW / 2 + w / 2 + static_cast<double>(i) * (w + gap),
                            .width = w,
                            .height = h},
                           isQuit ? "#5a5f6b" : kMenuTileColor, row[i].first, 26, row[i].second));
    }
}

// The back key (Escape, the phone's back button, the pad's B): a menu with a "back" goes
// there behind the loading screen, as its Back button does; the top menu quits the game.
Json BackKey(const Json& d) {
    // The two cases are built differently: the top menu only points at a prefab, while a menu with
    // a "back" carries the component here, loaded with the same scene as its Back button.
    if (!d.contains("back")) {
        Json o = Object("Quit Key");
        o["prefab"] = "prefabs/quit-key.json";
        return o;
    }
    Json o = Object("Back Key");
    Json key = Component("CSDPDPDP");
    key["NewLevel"] = d["back"];
    Add(o, key);
    return o;
}

}  // namespace

Json MenuScene(const std::string& name, const Json& d, const Descriptions& all) {
    Json objects = Json::array();
    Backdrop(objects, d);

    Json canvas = Canvas();
    Child(canvas,
          Label("Title", {.anchorX = 0.5, .anchorY = 1, .y = -22, .width = 900, .height = 100},
                d.value("title", name), 80, "#ffffff"));
    Child(canvas,
          Label("Subtitle", {.anchorX = 0.5, .anchorY = 1, .y = -118, .width = 900, .height = 36},
                d.value("subtitle", ""), 30, "#fff3d6"));

    // Holds the components that the clicks call, apart from the canvas that shows the buttons. The
    // tiles, Back, Settings and the extras all add to it, so it joins the scene only after them.
    Json buttons = Object("Buttons");
    Json seen = Json::object();
    // Read with no default: a menu must have tiles, while the other keys read in this function may
    // be left out.
    const Json& tiles = d.at("tiles");
    int columns = d.value("columns", 6);
    double tw = d.value("tileWidth", 130.0), th = d.value("tileHeight", 100.0), gap = 14;
    // Division rounded up, so a part-filled last row counts: 14 tiles in 6 columns give (14 + 5) /
    // 6 = 3 rows. `columns` is a divisor here and in the loop, so it must be at least 1.
    int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
    // The widest row sets the panel's width: with fewer tiles than columns the panel shrinks to
    // fit them.
    int inFirstRows = std::min<int>(columns, static_cast<int>(tiles.size()));
    double gridW = inFirstRows * tw + (inFirstRows - 1) * gap;
    double gridH = rows * th + (rows - 1) * gap;

    Json& grid = Child(canvas, Object("Levels"));
    Add(grid, Layout({.y = -14, .width = gridW + 40, .height = gridH + 40}));
    Json& panel = Child(grid, Object("Panel"));
    Add(panel, ImageComponent("#1b2233b0", false));
    std::string first;
    for (size_t i = 0; i < tiles.size(); ++i) {
        Tile tile = MakeTile(tiles[i], all, buttons, seen);
        int row = static_cast<int>(i) / columns, col = static_cast<int>(i) % columns;
        int inRow = std::min<int>(columns, static_cast<int>(tiles.size()) - row * columns);
        // Each row is centred by its own width, so a short last row sits in the middle. With 14
        // tiles of 130 by 100 in 6 columns, the last row holds 2: rowW is 274 and the tiles stand
        // at x = -72 and 72. The grid is 328 high, so the rows lie at y = 114, 0 and -114.
        double rowW = inRow * tw + (inRow - 1) * gap;
        Rect r{.x = -rowW / 2 + tw / 2 + col * (tw + gap),
               .y = gridH / 2 - th / 2 - row * (th + gap),
               .width = tw,
               .height = th};
        // Level numbers of up to three characters get the large size; longer captions, such as a
        // menu's name, get the smaller one. The count is in bytes, so an accented letter counts
        // for more than one.
        int captionSize = tile.caption.size() > 3 ? 30 : 44;
        Json button = ButtonWidget(tile.name, r, tile.color, tile.onClick);
        // The caption sits a little high when a label goes under it.
        double lift = tile.label.empty() ? 0 : 10;
        Child(button, Label("Caption", {.y = lift, .width = tw, .height = th}, tile.caption,
                            captionSize, "#ffffff"));
        if (!tile.label.empty())
            Child(button,
                  Label("Label",
                        {.anchorX = 0.5, .anchorY = 0, .y = 8, .width = tw - 8, .height = 22},
                        tile.label, 16, "#fff3d6"));
        if (tiles[i].contains("level")) {
            // Shown by MenuLanding on the level after the one just won.
            Json& next = Child(button, Object("Next"));
            next["active"] = false;
            Add(next, Layout({.anchorX = 0.5,
                              .anchorY = 1,
                              .y = -3,
                              .width = 74,
                              .height = 22,
                              .pivotY = 1}));
            Add(next, ImageComponent("#ffd54a", false));
            Child(next, Label("Text", {.width = 74, .height = 22}, "NEXT", 16, "#1b2233"));
        }
        // The scene path of the first tile, kept for the EventSystem's first selection. It spells
        // out the nesting built here, Canvas, Levels, then the tile's name, and must change with
        // it.
        if (first.empty()) first = "Canvas/Levels/" + tile.name;
        Child(grid, button);
    }

    if (d.contains("back")) {
        std::string back = d["back"];
        Json& link = Child(buttons, Object("Back"));
        Json tt = Component("ExampleTT");
        tt["NewLevel"] = back;
        Add(link, tt);
        Child(
            canvas,
            ButtonWidget(
                "Back", {.anchorX = 0, .anchorY = 1, .x = 24, .y = -24, .width = 150, .height = 60},
                "#3d7bd9", "◀ Back", 28,
                Json::array({Call("Buttons/Back", "ExampleTT", "Loadlevel")})));
    }
    if (d.contains("settings")) {
        Json& link = Child(buttons, Object("Settings"));
        Json tt = Component("ExampleTT");
        tt["NewLevel"] = d["settings"];
        Add(link, tt);
        Child(canvas,
              ButtonWidget(
                  "Settings",
                  {.anchorX = 1, .anchorY = 1, .x = -24, .y = -24, .width = 190, .height = 60},
                  "#3d7bd9", "Settings", 28,
                  Json::array({Call("Buttons/Settings", "ExampleTT", "Loadlevel")})));
    }
    Extras(canvas, buttons, d);
    // Starts empty and is filled through the ResultLabel below, which finds it by the path
    // "Canvas/Last Drive".
    Child(canvas,
          Label("Last Drive", {.anchorX = 0.5, .anchorY = 0, .y = 64, .width = 900, .height = 34},
                "", 26, "#ffd54a"));
    Json& hint = Child(
        canvas, Label("Hint", {.anchorX = 0.5, .anchorY = 0, .y = 22, .width = 1000, .height = 30},
                      d.value("hint", ""), 22, "#ffffff"));
    // Keys where there is a keyboard, taps on a touch screen.
    if (d.contains("touchHint")) {
        Json device = Component("DeviceText");
        device["touchText"] = d["touchHint"];
        Add(hint, device);
    }
    // push_back stores a copy, so whatever belongs to the canvas or to "Buttons" has to be in them
    // by now; later changes to these two variables would not reach the scene.
    objects.push_back(canvas);
    objects.push_back(buttons);

    Json record = Object("Last Drive");
    Json label = Component("ResultLabel");
    label["label"] = "Canvas/Last Drive";
    // The braces are written to the scene as they stand: nothing here formats them, they are for
    // ResultLabel.
    label["text"] = "Last drive: {title}, {time}";
    Add(record, label);
    // After a win: on to the level's own menu, the next level picked.
    Json landing = Component("MenuLanding");
    landing["events"] = "EventSystem";
    Add(record, landing);
    objects.push_back(record);

    // Runs once the canvas is in `objects`, or its buttons would stay silent. What is added
    // afterwards has no buttons of its own.
    AddButtonSounds(objects);
    Json events = Object("EventSystem");
    Json es = Component("EventSystem");
    es["firstSelected"] = first;
    Add(events, es);
    objects.push_back(events);
    objects.push_back(BackKey(d));
    return {{"comment", d.value("comment", "")}, {"objects", objects}};
}

Json ResultScene(const std::string& name, const Json& d) {
    Json objects = Json::array();
    Backdrop(objects, d);

    Json canvas = Canvas();
    Json& shade = Child(canvas, Object("Shade"));
    Add(shade, ImageComponent("#10182890", false));
    Child(canvas, Label("Title", {.y = 170, .width = 1000, .height = 110}, d.value("title", name),
                        92, d.value("titleColor", "#ffd54a")));
    Child(canvas, Label("Message", {.y = 92, .width = 1000, .height = 40}, d.value("message", ""),
                        32, "#ffffff"));
    Child(canvas, Label("Result", {.y = 36, .width = 1000, .height = 44}, "", 36, "#ffd54a"));
    // A won level's screen leads on to the next level first.
    const bool next = d.value("next", false);
    // Three buttons are made narrower and set closer than two. With "next" they stand at x = -270,
    // 0 and 270, each 240 wide with 30 between; without it at -150 and 150, each 260 wide with 40
    // between. `x` then moves on by one step after each button, so the order of the blocks below
    // is the order on screen.
    const double w = next ? 240 : 260, step = next ? 270 : 300;
    double x = next ? -step : -step / 2;
    if (next) {
        Child(canvas,
              ButtonWidget("Next", {.x = x, .y = -70, .width = w, .height = 90}, "#2e9e6a",
                           "Next ▶", 34, Json::array({Call("Buttons", "ResultButtons", "Next")})));
        x += step;
    }
    Child(canvas, ButtonWidget("Try Again", {.x = x, .y = -70, .width = w, .height = 90}, "#f28c28",
                               d.value("retry", "Try again"), 34,
                               Json::array({Call("Buttons", "ResultButtons", "Retry")})));
    x += step;
    Child(canvas, ButtonWidget("Menu", {.x = x, .y = -70, .width = w, .height = 90}, "#3d7bd9",
                               d.value("back", "Menu"), 34,
                               Json::array({Call("Buttons", "ResultButtons", "Back")})));
    objects.push_back(canvas);

    // The back key leads where the Menu button does: a result screen has no other.
    Json buttons = Object("Buttons");
    // A single component answers all the buttons of this screen: their clicks differ only in the
    // method called, Next, Retry or Back.
    Json back = Component("ResultButtons");
    back["backKey"] = true;
    if (next) back["levelWon"] = true;
    Add(buttons, back);
    objects.push_back(buttons);

    Json result = Object("Result");
    Json label = Component("ResultLabel");
    label["label"] = "Canvas/Result";
    label["text"] = d.value("line", "{title}: {time}");
    Add(result, label);
    objects.push_back(result);

    // A full-screen interstitial shortly after the result shows: between drives, never in one.
    if (d.value("ad", false)) {
        Json ads = Object("Ads");
        Add(ads, Component("MyA1"));
        objects.push_back(ads);
    }

    if (d.contains("sound")) {
        Json sting = Object("Sting");
        Json source = Component("AudioSource");
        // playOnAwake is not switched off here, unlike for the click sounds, which wait for a
        // call.
        source["clip"] = d["sound"];
        source["volume"] = 0.8;
        Add(sting, source);
        objects.push_back(sting);
    }

    AddButtonSounds(objects);
    Json events = Object("EventSystem");
    Json es = Component("EventSystem");
    // Must name a button that exists: "Next" is made only when the description asks for it, so
    // otherwise the choice falls on "Try Again", the leftmost in that case.
    es["firstSelected"] = next ? "Canvas/Next" : "Canvas/Try Again";
    Add(events, es);
    objects.push_back(events);
    return {{"comment", d.value("comment", "")}, {"objects", objects}};
}

}  // namespace levelgen
