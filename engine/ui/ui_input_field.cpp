/*
 * Edits one line of UTF-8 text held as bytes, with the caret as a byte offset, while limits and
 * reported positions count characters. Typed and assigned text goes through filtered() before it
 * reaches text_; cancelEdit() puts the remembered text back directly. focus() opens an edit and
 * saves that text, and endEdit() closes it, whether reached by Return, by Escape through
 * cancelEdit(), or by disabling the field. Value callbacks run after text and caret have both been
 * updated, so a handler sees them in agreement.
 */
#include "engine/ui/ui_input_field.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/ui/ui_system.h"

namespace vl {
namespace {

bool isContinuation(unsigned char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits decide.
    return (c & 0xC0) == 0x80;
}

// Length in bytes of the UTF-8 character starting at s[i] (1 for a stray byte).
std::size_t charLength(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 1;
    // Counts only continuation bytes that are really there, so a cut-off character does not
    // swallow its neighbour: E2 82 followed by 'a' gives 2. The result is at least 1, which keeps
    // the loops that step by it moving.
    std::size_t k = 1;
    while (k < n && i + k < s.size() && isContinuation(static_cast<unsigned char>(s[i + k]))) ++k;
    return k;
}

int countChars(std::string_view s) {
    int n = 0;
    for (std::size_t i = 0; i < s.size(); i += charLength(s, i)) ++n;
    return n;
}

// Steps back over continuation bytes to the lead byte: in "aé" (61 C3 A9) offset 3 gives 1, and 1
// gives 0.
std::size_t previousBoundary(std::string_view s, std::size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && isContinuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

const char* contentTypeName(ContentType type) {
    switch (type) {
        case ContentType::Standard:
            return "standard";
        case ContentType::IntegerNumber:
            return "integer number";
        case ContentType::DecimalNumber:
            return "decimal number";
        case ContentType::Alphanumeric:
            return "alphanumeric";
        case ContentType::Name:
            return "name";
        case ContentType::Password:
            return "password";
        case ContentType::Pin:
            return "pin";
    }
    return "standard";
}

int UiInputField::length() const {
    return countChars(text_);
}

int UiInputField::caret() const {
    return countChars(std::string_view(text_).substr(0, caret_));
}

// What of `in` may go into the text at byte offset `at`, at most `room` characters
// (negative: any number).
std::string UiInputField::filtered(std::string_view in, std::size_t at, int room) const {
    std::string out;
    std::string_view before = std::string_view(text_).substr(0, at);
    std::string_view after = std::string_view(text_).substr(at);
    // Both flags look at the whole text, not just the part left of the caret, and are updated as
    // input is accepted. Pasting "-1.5.2" into an empty decimal field gives "-1.52".
    bool hasPoint = text_.find('.') != std::string::npos;
    bool hasMinus = !text_.empty() && text_[0] == '-';
    for (std::size_t i = 0; i < in.size() && room != 0;) {
        std::size_t n = charLength(in, i);
        std::string_view ch = in.substr(i, n);
        i += n;
        char c = ch[0];
        bool ascii = n == 1 && static_cast<unsigned char>(c) < 0x80;
        // Control characters (line breaks, tabs, escape) never go into a one-line field.
        if (ascii && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) continue;
        // Stays true until a character is accepted at offset 0. Refused ones do not end it, so
        // "x-5" in an empty number field still yields "-5".
        bool atStart = before.empty() && out.empty();
        std::string piece(ch);
        switch (type_) {
            case ContentType::Standard:
            case ContentType::Password:
                break;
            case ContentType::IntegerNumber:
            case ContentType::DecimalNumber: {
                bool ok = ascii && isDigit(c);
                if (c == '-' && atStart && !hasMinus) {
                    ok = true;
                    hasMinus = true;
                }
                if (c == '.' && type_ == ContentType::DecimalNumber && !hasPoint) {
                    ok = true;
                    hasPoint = true;
                }
                // Nothing goes in front of a leading minus.
                if (atStart && hasMinus && c != '-' && !after.empty() && after[0] == '-')
                    ok = false;
                // Moves on to the next input character, so a refused one uses up no room.
                if (!ok) continue;
                break;
            }
            case ContentType::Alphanumeric:
                if (!ascii || !(isDigit(c) || isAsciiLetter(c))) continue;
                break;
            case ContentType::Pin:
                if (!ascii || !isDigit(c)) continue;
                break;
            case ContentType::Name: {
                if (ascii && !(isAsciiLetter(c) || c == ' ' || c == '\'' || c == '-')) continue;
                // The preceding character comes from this input or from the text left of the
                // caret. At the very start a space stands in, which makes the first letter a
                // capital: "anna-MARIA lee" gives "Anna-maria Lee".
                char prev = !out.empty() ? out.back() : (!before.empty() ? before.back() : ' ');
                if (ascii && isAsciiLetter(c)) {
                    bool upper = prev == ' ';
                    // The two cases of an ASCII letter differ only in bit 0x20: 'a' is 0x61, 'A'
                    // is 0x41.
                    piece[0] = upper ? static_cast<char>(c & ~0x20) : static_cast<char>(c | 0x20);
                }
                break;
            }
        }
        out += piece;
        // A negative room is left alone, so it never reaches the 0 that stops the loop.
        if (room > 0) --room;
    }
    return out;
}

void UiInputField::changed(bool notify) {
    if (notify) onValueChanged.invoke(text_);
}

void UiInputField::setTextWithoutNotify(std::string_view text) {
    // Emptied first because filtered() looks for a point and a minus in text_. With "1.5" still
    // there, "2.5" would lose its point and become "25".
    text_.clear();
    caret_ = 0;
    text_ = filtered(text, 0, limit_ > 0 ? limit_ : -1);
    caret_ = text_.size();
}

void UiInputField::setText(std::string_view text) {
    std::string before = text_;
    setTextWithoutNotify(text);
    if (text_ != before) changed(true);
}

void UiInputField::setCharacterLimit(int limit) {
    limit_ = limit > 0 ? limit : 0;
    if (limit_ > 0 && length() > limit_) {
        std::size_t end = 0;
        // Finds the byte offset after limit_ characters, so the cut never splits one: limit 3 on
        // "aébc" keeps 4 bytes.
        for (int k = 0; k < limit_; ++k) end += charLength(text_, end);
        text_.resize(end);
        if (caret_ > end) caret_ = end;
        changed(true);
    }
}

void UiInputField::setContentType(ContentType type) {
    if (type == type_) return;
    type_ = type;
    // The copy is needed as the argument, since setTextWithoutNotify() empties text_ before
    // reading it, and again for the comparison below.
    std::string old = text_;
    setTextWithoutNotify(old);
    if (text_ != old) changed(true);
}

void UiInputField::focus() {
    // An edit already running is left as it is, so Escape still goes back to the text from its
    // start.
    if (focused_ || !canReact()) return;
    focused_ = true;
    original_ = text_;
    caret_ = text_.size();
    if (UiSystem* ui = uiSystem()) ui->fieldFocused(*this);
}

int UiInputField::insertText(std::string_view utf8) {
    int room = limit_ > 0 ? limit_ - length() : -1;
    if (room == 0) return 0;
    std::string piece = filtered(utf8, caret_, room);
    if (piece.empty()) return 0;
    text_.insert(caret_, piece);
    // The caret advances in bytes while the return value counts characters: "é" moves it by 2 and
    // returns 1.
    caret_ += piece.size();
    changed(true);
    return countChars(piece);
}

void UiInputField::editKey(KeyCode key) {
    switch (key) {
        case KeyCode::Backspace:
            if (caret_ > 0) {
                std::size_t p = previousBoundary(text_, caret_);
                text_.erase(p, caret_ - p);
                caret_ = p;
                changed(true);
            }
            break;
        case KeyCode::Delete:
            if (caret_ < text_.size()) {
                // The caret keeps its offset, as the text behind it moves up.
                text_.erase(caret_, charLength(text_, caret_));
                changed(true);
            }
            break;
        case KeyCode::Left:
            caret_ = previousBoundary(text_, caret_);
            break;
        case KeyCode::Right:
            if (caret_ < text_.size()) caret_ += charLength(text_, caret_);
            break;
        case KeyCode::Home:
            caret_ = 0;
            break;
        case KeyCode::End:
            caret_ = text_.size();
            break;
        case KeyCode::Return:
        case KeyCode::KeypadEnter:
            endEdit();
            break;
        case KeyCode::Escape:
            cancelEdit();
            break;
        default:
            break;
    }
}

void UiInputField::endEdit() {
    if (!focused_) return;
    // Cleared before the calls below, so a handler that disables the field or ends the edit again
    // returns at once, and onEndEdit runs once per edit.
    focused_ = false;
    if (UiSystem* ui = uiSystem()) ui->fieldUnfocused(*this);
    onEndEdit.invoke(text_);
}

void UiInputField::cancelEdit() {
    if (!focused_) return;
    // When the text differs, onValueChanged runs first and onEndEdit after it, both with the
    // restored text.
    if (text_ != original_) {
        text_ = original_;
        caret_ = text_.size();
        changed(true);
    }
    endEdit();
}

std::string_view UiInputField::displayText() const {
    if (type_ != ContentType::Password && type_ != ContentType::Pin) return text_;
    // One asterisk per character, not per byte. The string is a member so that the returned view
    // outlives this call; the next call rewrites it.
    masked_.assign(static_cast<std::size_t>(length()), '*');
    return masked_;
}

void UiInputField::pointerUp(Vec2, bool over) {
    if (over) focus();
}

void UiInputField::onDisable() {
    endEdit();
}

void UiInputField::draw(UiDrawContext& ctx) const {
    const Box2& b = screenBox();
    float pad = pixels(8.0f);
    Box2 area{{b.min.x + pad, b.min.y}, {b.max.x - pad, b.max.y}};
    float size = pixels(fontSize);
    std::string_view shown = displayText();
    if (shown.empty() && !placeholder.empty()) {
        Color pc = faded(placeholderColor);
        if (pc.a > 0) ctx.painter.text(area, placeholder, size, pc, alignment, false);
    } else {
        Color tc = faded(multiply(textColor, tint()));
        if (tc.a > 0) ctx.painter.text(area, shown, size, tc, alignment, false);
    }
    // The caret blinks twice a second.
    if (focused_ && std::fmod(ctx.time, 1.0) < 0.5) {
        // The masked text has one byte per character, so there the caret's character count is the
        // right byte offset; plain text needs the byte offset itself.
        std::string_view upTo =
            shown.substr(0, (type_ == ContentType::Password || type_ == ContentType::Pin)
                                ? static_cast<std::size_t>(caret())
                                : caret_);
        float full = ctx.painter.textWidth(shown, size);
        // Finds where the aligned text starts, then adds the width left of the caret. Centred text
        // 60 wide in an area from 100 to 300 starts at 170; with 20 before the caret, it stands at
        // 190.
        float x0 = area.min.x;
        int h = horizontalOf(alignment);
        if (h == 0) x0 = area.center().x - full * 0.5f;
        if (h > 0) x0 = area.max.x - full;
        float x = x0 + ctx.painter.textWidth(upTo, size);
        float cy = b.center().y;
        int v = verticalOf(alignment);
        // Top or bottom alignment puts the caret's middle half a line inside that edge, so its
        // full height fits against it.
        if (v > 0) cy = b.max.y - size * 0.5f;
        if (v < 0) cy = b.min.y + size * 0.5f;
        ctx.painter.line({x, cy - size * 0.5f}, {x, cy + size * 0.5f}, faded(caretColor),
                         std::max(1.0f, size * 0.08f));
    }
}

void UiInputField::reportFields(FieldWriter& out) const {
    out.field("text", text_);
    out.field("characterLimit", limit_);
    out.field("contentType", contentTypeName(type_));
}

}  // namespace vl
