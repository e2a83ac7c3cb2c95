// Every component type, by the name scene files use. Add new types here, in their section.
#include "game/RegisterTypes.h"

#include "ads/MyA1.h"
#include "camera/CMM.h"
#include "camera/DemoScene.h"
#include "camera/FollowTarget.h"
#include "camera/Rotate.h"
#include "camera/SmoothCameraFollow.h"
#include "camera/TargetSelector.h"
#include "camera/faceCamera.h"
#include "engine/animation.h"
#include "engine/audio.h"
#include "engine/effects.h"
#include "engine/physics.h"
#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/ui.h"
#include "level/Anim.h"
#include "level/CountDown.h"
#include "level/DriveFeedback.h"
#include "level/KeySwitches.h"
#include "level/LevelEnd.h"
#include "level/LevelHint.h"
#include "level/PlayerManager.h"
#include "level/SpawnOnStart.h"
#include "level/TimedRemoval.h"
#include "level/TouchSounds.h"
#include "level/WaterSplash.h"
#include "level/pickup.h"
#include "level/respawn.h"
#include "level/time.h"
#include "links/LinkButtons.h"
#include "menus/BHL.h"
#include "menus/BSOKAY.h"
#include "menus/DeviceText.h"
#include "menus/Dropd.h"
#include "menus/GGFS.h"
#include "menus/PauseMenuExample.h"
#include "menus/Quality.h"
#include "menus/SettingToggle.h"
#include "menus/SetQ.h"
#include "menus/SumPause2.h"
#include "menus/TakeScreenshot.h"
#include "navigation/BackKeys.h"
#include "navigation/CSOTOK.h"
#include "navigation/ChangeScene.h"
#include "navigation/ExampleAddictive2.h"
#include "navigation/Exit.h"
#include "navigation/LevelButtons.h"
#include "navigation/LevelRecord.h"
#include "navigation/LoadingProgressLabel.h"
#include "navigation/ProgressBar.h"
#include "packages/loading_screen/LoadingScreen.h"
#include "packages/strategy_camera/StrategyCamera.h"
#include "packages/vehicle_physics/Drivetrain.h"
#include "packages/vehicle_physics/Wheel.h"
#include "vehicle/CarControlCS.h"
#include "vehicle/CarController.h"
#include "vehicle/ControlsLock.h"
#include "vehicle/InputModeSwitch.h"
#include "vehicle/PedalLights.h"
#include "vehicle/TyreEffects.h"
// pickup levels, motorbike, movers, needle and edge blur
#include "packages/car/ChaseCamera.h"
#include "packages/car/MotorbikeController.h"
#include "packages/car/MotorbikeUserControl.h"
#include "packages/car/WheelCarController.h"
#include "packages/virtual_input/VirtualControls.h"
#include "vehicle/Btarget.h"
#include "vehicle/CarUserControl.h"
#include "vehicle/MotionBlurEdge.h"
#include "vehicle/RE.h"
#include "vehicle/SoundController.h"
#include "vehicle/SpeedC.h"
#include "vehicle/TractionHelper.h"
#include "vehicle/drive.h"
// network
#include "net/SetupLocalPlayer.h"
#include "packages/replication/NetworkIdentity.h"
#include "packages/replication/NetworkManager.h"
#include "packages/replication/NetworkTransform.h"

// Fills the caller's registry with one entry per statement, pairing a C++ type given as a template
// argument with a string literal. The engine's own types go in first, then the game's, grouped by
// what they serve. Control runs straight from top to bottom: there is no branch or loop, so the
// same set is added on each call, and no statement uses the outcome of another. The registry comes
// in by non-const reference and nothing is returned, so its new contents are the whole result.
// Each string appears once in the list, which keeps one name tied to one type.
void RegisterAllTypes(engine::Registry& registry) {
    // ---- engine
    // widgets (engine/ui.h)
    registry.Add<engine::Canvas>("Canvas");
    // The string leaves out the engine namespace: engine::RectLayout is entered as plain
    // RectLayout. Engine and game types therefore share one flat set of names, and a new game
    // component called Text or Image would collide with an entry of this group even though C++
    // itself would keep the two classes apart.
    registry.Add<engine::RectLayout>("RectLayout");
    registry.Add<engine::Text>("Text");
    registry.Add<engine::Image>("Image");
    registry.Add<engine::ScreenTexture>("ScreenTexture");
    registry.Add<engine::Button>("Button");
    registry.Add<engine::Toggle>("Toggle");
    registry.Add<engine::Slider>("Slider");
    registry.Add<engine::Dropdown>("Dropdown");
    registry.Add<engine::EventSystem>("EventSystem");
    // animation, sound, cameras and drawing (engine/animation.h, audio.h, rendering.h)
    registry.Add<engine::Animator>("Animator");
    // Three similar names live side by side: Animator and Animation are engine types, while Anim,
    // further down, is a game class. The full string tells them apart, so shortening or completing
    // one of them in a scene file selects another type or none.
    registry.Add<engine::Animation>("Animation");
    registry.Add<engine::AudioSource>("AudioSource");
    registry.Add<engine::AudioListener>("AudioListener");
    registry.Add<engine::Camera>("Camera");
    registry.Add<engine::MeshRenderer>("MeshRenderer");
    registry.Add<engine::Light>("Light");
    registry.Add<engine::RenderSettings>("RenderSettings");
    // TextMesh is a separate entry from Text in the widget group. The two are different engine
    // classes, so a scene that names one does not get the other.
    registry.Add<engine::TextMesh>("TextMesh");
    // effects (engine/effects.h)
    registry.Add<engine::ParticleSystem>("ParticleSystem");
    registry.Add<engine::SkidMarks>("SkidMarks");
    // physics (engine/physics.h)
    registry.Add<engine::Rigidbody>("Rigidbody");
    // Each collider shape has an entry of its own beside Rigidbody. Naming a shape is therefore a
    // choice of type, not a setting on some common collider entry; a further shape would need both
    // a class and a line here.
    registry.Add<engine::BoxCollider>("BoxCollider");
    registry.Add<engine::SphereCollider>("SphereCollider");
    registry.Add<engine::CapsuleCollider>("CapsuleCollider");
    registry.Add<engine::PlaneCollider>("PlaneCollider");
    registry.Add<engine::MeshCollider>("MeshCollider");
    registry.Add<engine::WheelCollider>("WheelCollider");

    // ---- level rules
    registry.Add<respawn>("respawn");
    registry.Add<CountDown>("CountDown");
    // Variants are separate classes, not one class with a number passed in. A template argument
    // has to be known at compile time, so a run-time loop over the suffixes could not replace
    // these lines. The suffixes have gaps and letters as well: 1 is followed by 10 and 11, and 2E
    // stands where no plain 2 exists. Take the next free name from the list itself instead of
    // counting.
    registry.Add<CountDown1>("CountDown1");
    registry.Add<CountDown10>("CountDown10");
    registry.Add<CountDown11>("CountDown11");
    registry.Add<CountDown13>("CountDown13");
    registry.Add<CountDown14>("CountDown14");
    registry.Add<CountDown15>("CountDown15");
    registry.Add<CountDown19>("CountDown19");
    registry.Add<CountDown2E>("CountDown2E");
    registry.Add<CountDown4>("CountDown4");
    registry.Add<CountDown4H>("CountDown4H");
    registry.Add<CountDown4T>("CountDown4T");
    registry.Add<CountDown9>("CountDown9");
    registry.Add<PlayerManager>("PlayerManager");
    registry.Add<PlayerManager_C3>("PlayerManager_C3");
    registry.Add<PlayerManager666Mo>("PlayerManager666Mo");
    registry.Add<pickup>("pickup");
    // Add is instantiated for exactly the class between the angle brackets, so the entry for
    // pickup does not cover pickup_Health or the longer names built on it. A new variant needs its
    // own line even if it shares all its code with an existing one.
    registry.Add<pickup_Health>("pickup_Health");
    registry.Add<pickup_Health_INF>("pickup_Health_INF");
    registry.Add<pickup_Health_Text>("pickup_Health_Text");
    registry.Add<LL>("LL");
    registry.Add<LLB>("LLB");
    registry.Add<LLBTT>("LLBTT");
    registry.Add<LLBWin1>("LLBWin1");
    registry.Add<LLBWin2>("LLBWin2");
    registry.Add<DGOOT>("DGOOT");
    registry.Add<DGOOT2>("DGOOT2");
    registry.Add<DGOOT21>("DGOOT21");
    registry.Add<DGOOT3>("DGOOT3");
    registry.Add<EBFPS>("EBFPS");
    registry.Add<EBFPS2>("EBFPS2");
    // Type and string differ on purpose here: the class is qualified because it lives in
    // VehicleControls, but the entry is the bare HitTriggerSound. HitTriggerSoundN, two lines on,
    // is found without a qualifier and is a different class. Copying a line between the two kinds
    // means checking the namespace again.
    registry.Add<VehicleControls::HitTriggerSound>("HitTriggerSound");
    registry.Add<VehicleControls::TireTriggerSound>("TireTriggerSound");
    registry.Add<HitTriggerSoundN>("HitTriggerSoundN");
    registry.Add<TireTriggerSoundDestroy>("TireTriggerSoundDestroy");
    registry.Add<TireTriggerSoundDestroy1>("TireTriggerSoundDestroy1");
    registry.Add<TireTriggerSoundDestroy2>("TireTriggerSoundDestroy2");
    registry.Add<Anim>("Anim");
    registry.Add<Anim2>("Anim2");
    registry.Add<Anim3>("Anim3");
    registry.Add<Anim4>("Anim4");
    registry.Add<Anim5>("Anim5");
    registry.Add<Anim6>("Anim6");
    registry.Add<AnimB>("AnimB");
    registry.Add<SpawnOnStart>("SpawnOnStart");
    registry.Add<LevelHint>("LevelHint");
    registry.Add<DriveFeedback>("DriveFeedback");
    // `class`: the name is shared with the C library's time().
    registry.Add<class time>("time");

    // ---- vehicles
    registry.Add<InputModeSwitch>("InputModeSwitch");
    registry.Add<CarControlCS>("CarControlCS");
    registry.Add<ControlsLock>("ControlsLock");
    registry.Add<PedalLights>("PedalLights");
    // pickup levels, motorbike, movers, needle and edge blur
    registry.Add<VirtualInput::VirtualControls>("VirtualControls");
    registry.Add<WheelCarController>("WheelCarController");
    registry.Add<MotorbikeController>("MotorbikeController");
    registry.Add<MotorbikeUserControl>("MotorbikeUserControl");
    registry.Add<ChaseCamera>("ChaseCamera");
    registry.Add<VehicleControls::CarUserControl>("CarUserControl");
    registry.Add<VehicleControls::CarUserControl9>("CarUserControl9");
    registry.Add<VehicleControls::CarUserControl11>("CarUserControl11");
    registry.Add<VehicleControls::CarUserControl13>("CarUserControl13");
    registry.Add<VehicleControls::CarUserControl14>("CarUserControl14");
    registry.Add<VehicleControls::CarUserControl666Mo>("CarUserControl666Mo");
    registry.Add<VehicleControls::CarUserControlC2MOt>("CarUserControlC2MOt");
    registry.Add<VehicleControls::CarUserControlC3>("CarUserControlC3");
    // The free mover has the plain name; the pickup control of the same name is qualified.
    registry.Add<VehicleControls::drive>("VehicleControls::drive");
    // This one keeps its short name although it comes from the same namespace as the entry before
    // it, because no other type in the list is called drive_2. Only a real clash earns the
    // qualified string.
    registry.Add<VehicleControls::drive_2>("drive_2");
    // Unqualified lookup from this global function finds the global class. A using-directive for
    // VehicleControls above this function would make the name ambiguous and stop the build, so
    // keep qualifying that namespace type by type.
    registry.Add<drive>("drive");
    registry.Add<Btarget>("Btarget");
    registry.Add<RE>("RE");
    registry.Add<SpeedC>("SpeedC");
    registry.Add<MotionBlurEdge>("MotionBlurEdge");
    // the drivetrain car: its physics package and the keyboard controls
    registry.Add<Drivetrain>("Drivetrain");
    // Not to be confused with WheelCollider from the engine's physics group: this is the Wheel
    // class outside the engine namespace, and a scene picks between them by the full string.
    registry.Add<Wheel>("Wheel");
    registry.Add<CarController>("CarController");
    registry.Add<TractionHelper>("TractionHelper");
    registry.Add<SoundController>("SoundController");

    // ---- cameras
    registry.Add<SmoothCameraFollow>("SmoothCameraFollow");
    // camera utilities and the strategy camera package
    registry.Add<CMM>("CMM");
    registry.Add<TargetSelector>("TargetSelector");
    registry.Add<faceCamera>("faceCamera");
    registry.Add<Rotate>("Rotate");
    registry.Add<DemoScene>("DemoScene");
    registry.Add<StrategyCamera>("StrategyCamera");
    registry.Add<FollowTarget>("FollowTarget");

    // ---- scene navigation
    registry.Add<LoadingScreen>("LoadingScreen");
    registry.Add<LoadingProgressLabel>("LoadingProgressLabel");
    registry.Add<Example>("Example");
    registry.Add<Example2>("Example2");
    registry.Add<Example5>("Example5");
    registry.Add<Example7>("Example7");
    registry.Add<Example8>("Example8");
    registry.Add<Example9>("Example9");
    registry.Add<Example11>("Example11");
    registry.Add<Example12>("Example12");
    registry.Add<Example13>("Example13");
    registry.Add<Example14>("Example14");
    registry.Add<Example15>("Example15");
    registry.Add<Example16>("Example16");
    registry.Add<Example17>("Example17");
    registry.Add<Example18>("Example18");
    registry.Add<Example19>("Example19");
    registry.Add<Example20>("Example20");
    // The Bike names are further classes next to the plain ones, not a flag on them. The two
    // series do not line up: 14, 15, 17 and 20 exist in both forms, 21 only with the Bike suffix,
    // and 16 has FR forms instead.
    registry.Add<Example14Bike>("Example14Bike");
    registry.Add<Example15Bike>("Example15Bike");
    registry.Add<Example17Bike>("Example17Bike");
    registry.Add<Example20Bike>("Example20Bike");
    registry.Add<Example21Bike>("Example21Bike");
    registry.Add<Example16FR>("Example16FR");
    registry.Add<Example16FR2>("Example16FR2");
    registry.Add<Example40>("Example40");
    registry.Add<Example41>("Example41");
    registry.Add<Example42>("Example42");
    registry.Add<Example43>("Example43");
    registry.Add<ExampleM>("ExampleM");
    registry.Add<ExampleMCFR1>("ExampleMCFR1");
    registry.Add<ExampleMRFR1>("ExampleMRFR1");
    registry.Add<ExampleMTUFR1>("ExampleMTUFR1");
    registry.Add<ExampleTT>("ExampleTT");
    // additive loading and progress bars
    registry.Add<ProgressBar>("ProgressBar");
    // Unlike its neighbours in the earlier block, this name has a word before the digit, so it
    // does not clash with Example2. Both entries are needed.
    registry.Add<ExampleAddictive2>("ExampleAddictive2");
    // scene changes by button, key or delay
    registry.Add<ChangeScene>("ChangeScene");
    registry.Add<ChangeScene1>("ChangeScene1");
    registry.Add<ChangeScene22>("ChangeScene22");
    registry.Add<ChangeSTT>("ChangeSTT");
    registry.Add<CSBTBTBT>("CSBTBTBT");
    registry.Add<CSBTTVTVTV>("CSBTTVTVTV");
    registry.Add<CSDPDPDP>("CSDPDPDP");
    registry.Add<MenuAMA>("MenuAMA");
    registry.Add<APQ>("APQ");
    registry.Add<Exit>("Exit");
    registry.Add<CSOTOK>("CSOTOK");
    // the last level driven: its record, retry and back, its time on the result screens
    registry.Add<LevelRecord>("LevelRecord");
    registry.Add<ResultButtons>("ResultButtons");
    registry.Add<ResultLabel>("ResultLabel");

    // ---- menus and settings
    registry.Add<SumPause2>("SumPause2");
    registry.Add<PauseMenuExample>("PauseMenuExample");
    registry.Add<Quality>("Quality");
    registry.Add<SetQ>("SetQ");
    registry.Add<Dropd>("Dropd");
    registry.Add<SettingToggle>("SettingToggle");
    registry.Add<GGFS>("GGFS");
    registry.Add<TakeScreenshot>("TakeScreenshot");
    registry.Add<DeviceText>("DeviceText");
    registry.Add<BHL>("BHL");
    registry.Add<BSOKAY>("BSOKAY");

    // ---- links, ads, network
    // interstitial advertisements (ads/, packages/ads_sdk)
    registry.Add<MyA1>("MyA1");
    // The ads namespace is dropped from the string as well, so scenes refer to AdsRuntime alone.
    registry.Add<ads::AdsRuntime>("AdsRuntime");
    // link buttons (links/LinkButtons.h)
    registry.Add<StoreLink01>("StoreLink01");
    // The two-digit padding is part of the name. The entries run from StoreLink01 to StoreLink11,
    // so a scene asking for StoreLink2 would match no string in this list, while StoreLink02 does.
    registry.Add<StoreLink02>("StoreLink02");
    registry.Add<StoreLink03>("StoreLink03");
    registry.Add<StoreLink04>("StoreLink04");
    registry.Add<StoreLink05>("StoreLink05");
    registry.Add<StoreLink06>("StoreLink06");
    registry.Add<StoreLink07>("StoreLink07");
    registry.Add<StoreLink08>("StoreLink08");
    registry.Add<StoreLink09>("StoreLink09");
    registry.Add<StoreLink10>("StoreLink10");
    registry.Add<StoreLink11>("StoreLink11");
    registry.Add<OtherStoreAppLink01>("OtherStoreAppLink01");
    registry.Add<OtherStoreAppLink02>("OtherStoreAppLink02");
    registry.Add<OtherStoreAppLink03>("OtherStoreAppLink03");
    registry.Add<OtherStoreAppLink04>("OtherStoreAppLink04");
    registry.Add<OtherStoreAppLink05>("OtherStoreAppLink05");
    registry.Add<OtherStoreAppLink06>("OtherStoreAppLink06");
    registry.Add<OtherStoreAppLink07>("OtherStoreAppLink07");
    registry.Add<OtherStoreAppLink08>("OtherStoreAppLink08");
    registry.Add<OtherStoreWebLink01>("OtherStoreWebLink01");
    registry.Add<OtherStoreWebLink02>("OtherStoreWebLink02");
    registry.Add<OtherStoreWebLink03>("OtherStoreWebLink03");
    registry.Add<Email>("Email");
    // With names this short, watch the headers included above. A macro called F, W or T would
    // replace the type argument but leave the quoted string untouched, since the preprocessor does
    // not expand inside literals.
    registry.Add<F>("F");
    registry.Add<W>("W");
    registry.Add<T>("T");
    registry.Add<YT>("YT");
    registry.Add<YTMy>("YTMy");
    registry.Add<Web2>("Web2");
    registry.Add<ShortLink>("ShortLink");

    // network (packages/replication, net/)
    registry.Add<NetworkManager>("NetworkManager");
    // The network types are added without any condition, just like the rest, so their names are
    // present for single-player scenes too.
    registry.Add<NetworkIdentity>("NetworkIdentity");
    registry.Add<NetworkTransform>("NetworkTransform");
    registry.Add<SetupLocalPlayer>("SetupLocalPlayer");

    // effects in the levels (vehicle/TyreEffects, level/WaterSplash)
    registry.Add<TyreEffects>("TyreEffects");
    // This last pair stands apart from the level and vehicle sections, so look here too before
    // adding an effect type, or the same name could be entered twice.
    registry.Add<WaterSplash>("WaterSplash");
}
