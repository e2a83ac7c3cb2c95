// Camera switch for menus: three buttons each show one of three cameras and switch the
// other two off. Entries after the third are left alone.
#pragma once

#include <vector>

#include "engine/reflect.h"
#include "engine/rendering.h"
#include "engine/scene.h"

class CMM final : public engine::Component {
  public:
    std::vector<engine::Ref<engine::Camera>> cams;  // at least three; 0, 1 and 2 are switched

    void MultipurposeCameraRig() { Show(0); }
    void CameraB() { Show(1); }
    void CameraF() { Show(2); }

    void Start() override;
    static void Reflect(engine::TypeBuilder<CMM>& t);

  private:
    static constexpr size_t kSwitched = 3;
    // Entry `shown` on, the others of the first three off; missing ones are skipped.
    void Show(size_t shown);
};
