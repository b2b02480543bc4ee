/*
 * Drives the message dialog: show fills in the text, picks the button group and plays the opening
 * animation, and remove plays the closing one. The constructor binds the public methods by name as
 * operations. The answer is left in Yes, and showing_ turns false at once, without waiting for the
 * closing animation.
 */
#include "level/error_script.h"

namespace vl::game {

ErrorScript::ErrorScript() {
    bindOperation("ConfirmationMessage", [this](const OperationArg& a) {
        // An argument that is not a string is ignored: no dialog opens.
        if (const auto* s = std::get_if<std::string>(&a)) ConfirmationMessage(*s);
    });
    bindOperation("YesNoMessage", [this](const OperationArg& a) {
        if (const auto* s = std::get_if<std::string>(&a)) YesNoMessage(*s);
    });
    bindOperation("Confirm", [this] { Confirm(); });
    bindOperation("ChooseYes", [this] { ChooseYes(); });
    bindOperation("ChooseNo", [this] { ChooseNo(); });
}

void ErrorScript::show(const std::string& message, bool question) {
    if (SceneObject* ok = ConfirmationUI.get()) ok->setActive(!question);
    if (SceneObject* yesNo = YesNoUI.get()) yesNo->setActive(question);
    if (UiText* t = ErrorText.get()) t->text = message;
    if (AnimationController* a = anim.get()) a->play("Error");
    showing_ = true;
}

void ErrorScript::remove() {
    if (AnimationController* a = anim.get()) a->play("RemoveError");
    showing_ = false;
}

void ErrorScript::ConfirmationMessage(const std::string& Message) {
    show(Message, false);
}

void ErrorScript::YesNoMessage(const std::string& Message) {
    // Cleared before the question, since ChooseNo leaves it alone and an earlier Yes would
    // otherwise count as the answer.
    Yes = false;
    show(Message, true);
}

void ErrorScript::Confirm() {
    remove();
}

void ErrorScript::ChooseYes() {
    Yes = true;
    remove();
}

void ErrorScript::ChooseNo() {
    remove();
}

void ErrorScript::reportFields(FieldWriter& out) const {
    out.field("showing", showing_);
    out.field("Yes", Yes);
    out.field("message", ErrorText ? ErrorText->text : std::string());
}

}  // namespace vl::game
