// Level selection buttons: each menu button carries one of these, and its click calls
// Loadlevel, which asks the loading-screen service for one scene. One class per target
// scene; they differ only in the scene name, except ExampleTT, whose scene is a field.
#pragma once

#include <algorithm>
#include <string>

#include "engine/reflect.h"
#include "engine/scene.h"

// A scene name as a template argument.
template <size_t N>
struct SceneName {
    constexpr SceneName(const char (&s)[N]) { std::copy_n(s, N, text); }
    char text[N];
};

// Asks the loading-screen service to load `scene` behind "LoadScreen".
void LoadLevelBehindLoadingScreen(const std::string& scene);

template <SceneName Scene>
class LevelButton : public engine::Component {
  public:
    void Loadlevel() { LoadLevelBehindLoadingScreen(Scene.text); }
    template <class T>
    static void Reflect(engine::TypeBuilder<T>& t) {
        t.Method("Loadlevel", &LevelButton::Loadlevel);
    }
};

// The members: class, and the scene each requests. The digits in a class name are not the
// scene's number.
class Example : public LevelButton<"1"> {};
class Example2 : public LevelButton<"2"> {};
class Example5 : public LevelButton<"3"> {};
class Example7 : public LevelButton<"4"> {};
class Example8 : public LevelButton<"5"> {};
class Example9 : public LevelButton<"6"> {};
class Example11 : public LevelButton<"7"> {};
class Example12 : public LevelButton<"8"> {};
class Example13 : public LevelButton<"9"> {};
class Example14 : public LevelButton<"10"> {};
class Example15 : public LevelButton<"11"> {};
class Example16 : public LevelButton<"12"> {};
class Example17 : public LevelButton<"13"> {};
class Example18 : public LevelButton<"14"> {};
class Example19 : public LevelButton<"15"> {};
class Example20 : public LevelButton<"16"> {};
class Example14Bike : public LevelButton<"14Bike"> {};
class Example15Bike : public LevelButton<"15Bike"> {};
class Example17Bike : public LevelButton<"17Bike"> {};
class Example20Bike : public LevelButton<"20Bike"> {};
class Example21Bike : public LevelButton<"21Bike"> {};
class Example16FR : public LevelButton<"16FR"> {};
class Example16FR2 : public LevelButton<"16FR2"> {};
class Example40 : public LevelButton<"LF14"> {};
class Example41 : public LevelButton<"LF15"> {};
class Example42 : public LevelButton<"LF16FREE"> {};
class Example43 : public LevelButton<"LF17FREE"> {};
class ExampleM : public LevelButton<"Button1"> {};
class ExampleMCFR1 : public LevelButton<"MCFR1"> {};
class ExampleMRFR1 : public LevelButton<"MRFR1"> {};
class ExampleMTUFR1 : public LevelButton<"MTUFR1"> {};

// The one member whose scene is set per button in the scene editor.
class ExampleTT : public engine::Component {
  public:
    std::string NewLevel = "60";
    void Loadlevel() { LoadLevelBehindLoadingScreen(NewLevel); }
    static void Reflect(engine::TypeBuilder<ExampleTT>& t) {
        t.Field("NewLevel", &ExampleTT::NewLevel, "Scene requested on click");
        t.Method("Loadlevel", &ExampleTT::Loadlevel);
    }
};
