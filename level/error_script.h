// The one message dialog of the menus and the editor: a message with an OK button, or a
// question with Yes and No. It never blocks: a caller that asked a question keeps its own
// "waiting for an answer" flag and reads `Yes` once the dialog has gone (showing() false).
#pragma once

#include <string>

#include "engine/animation/animation_controller.h"
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui_graphics.h"

namespace vl::game {

class ErrorScript : public Component {
    VL_COMPONENT(ErrorScript)
  public:
    Ref<UiText> ErrorText;
    Ref<AnimationController> anim;    // states "Error" (shows) and "RemoveError" (hides)
    Ref<SceneObject> ConfirmationUI;  // the OK button group
    Ref<SceneObject> YesNoUI;         // the Yes and No buttons
    bool Yes = false;                 // the last question was answered Yes

    ErrorScript();

    void ConfirmationMessage(const std::string& Message);
    void YesNoMessage(const std::string& Message);
    void Confirm();
    void ChooseYes();
    void ChooseNo();

    // Between a message and its answer.
    bool showing() const { return showing_; }

    void reportFields(FieldWriter& out) const override;

  private:
    void show(const std::string& message, bool question);
    void remove();
    bool showing_ = false;
};

}  // namespace vl::game
