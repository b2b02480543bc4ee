// A one-line text field. A click focuses it; typed text arrives through the UiSystem (from
// the window's text input events) and is filtered by the content type and cut to the
// character limit; Return ends the edit, Escape restores the text it had when focused and
// ends the edit, a click elsewhere ends it too. onEndEdit runs whenever an edit ends.
#pragma once

#include <string>
#include <string_view>

#include "engine/input/key_code.h"
#include "engine/ui/ui_element.h"

namespace vl {

enum class ContentType : std::uint8_t {
    Standard,
    // Digits with an optional leading minus.
    IntegerNumber,
    // Digits, an optional leading minus and one decimal point.
    DecimalNumber,
    // Letters A-Z, a-z and digits.
    Alphanumeric,
    // Letters, spaces, apostrophes and hyphens; each word starts upper case, the rest lower.
    Name,
    // Anything, shown as asterisks.
    Password,
    // Digits, shown as asterisks.
    Pin,
};

class UiInputField : public UiSelectable {
    VL_COMPONENT(UiInputField)
  public:
    UiCallbacks<std::string> onValueChanged;
    UiCallbacks<std::string> onEndEdit;
    std::string placeholder;
    float fontSize = 14.0f;
    Color textColor{0.196f, 0.196f, 0.196f, 1.0f};
    Color placeholderColor{0.196f, 0.196f, 0.196f, 0.5f};
    Color caretColor{0.196f, 0.196f, 0.196f, 1.0f};
    TextAlign alignment = TextAlign::Left;

    const std::string& text() const { return text_; }
    // Filtered and cut like typed text; onValueChanged runs when it changes.
    void setText(std::string_view text);
    void setTextWithoutNotify(std::string_view text);
    // 0: no limit. Counts characters (UTF-8 code points); lowering it cuts the text.
    int characterLimit() const { return limit_; }
    void setCharacterLimit(int limit);
    ContentType contentType() const { return type_; }
    // Changing it filters the present text.
    void setContentType(ContentType type);
    // Characters in the text.
    int length() const;

    // --- Editing (the UiSystem calls these for the focused field) ---
    bool focused() const { return focused_; }
    // Starts an edit: remembers the text for Escape, puts the caret at the end.
    void focus();
    // Inserts at the caret what the content type allows, up to the limit. Returns how many
    // characters went in.
    int insertText(std::string_view utf8);
    // Backspace, Delete, Left, Right, Home, End, Return/KeypadEnter, Escape.
    void editKey(KeyCode key);
    // Ends the edit (onEndEdit with the text).
    void endEdit();
    // Restores the text from the start of the edit and ends it.
    void cancelEdit();
    // Caret position in characters.
    int caret() const;
    // The text as shown (asterisks for passwords and pins). Valid until the next change.
    std::string_view displayText() const;

    void pointerUp(Vec2 p, bool over) override;
    void onDisable() override;
    void draw(UiDrawContext& ctx) const override;
    void reportFields(FieldWriter& out) const override;

  private:
    std::string filtered(std::string_view in, std::size_t at, int room) const;
    void changed(bool notify);
    std::string text_;
    std::string original_;
    int limit_ = 0;
    ContentType type_ = ContentType::Standard;
    std::size_t caret_ = 0;  // byte offset, on a character boundary
    mutable std::string masked_;
    bool focused_ = false;
};

const char* contentTypeName(ContentType type);

}  // namespace vl
