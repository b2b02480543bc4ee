/*
 * Turns the canvas trees into a flat list of elements with pixel boxes, and answers input and
 * drawing from that list. A layout starts a new pass number, sorts the root canvases and walks
 * them depth first, so elements_ ends up in draw order. Hit tests read it backwards to find the
 * topmost element, then climb the scene parents to the control or scroll view that takes the
 * input. They use the boxes of the last layout: presses, hover, wheel input and pad steps run one
 * first, while moves and releases work with the boxes already there. Pressed, focused, hovered and
 * highlighted controls are held as Ref and tested before use.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/core/scene_object.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_input_field.h"
#include "engine/ui/ui_scroll_view.h"

namespace vl {

// What a node hands to its children: the rectangle they anchor to (in the node's local
// units), the map from those units to pixels (pixel = local * scale + offset), and what the
// groups and scroll views above decide.
struct UiSystem::Frame {
    Box2 local;
    Vec2 scale{1, 1};
    Vec2 offset{0, 0};
    float alpha = 1.0f;
    bool interactable = true;
    bool blocksInput = true;
    // Pixel rectangle that cuts off what lies below; it has meaning only while clipped is true.
    Box2 clip;
    bool clipped = false;
    // False when a world canvas could not be projected: its elements are still laid out, but hit
    // tests and drawing pass over them.
    bool visible = true;
};

namespace {

// A press that moves further than this (a fraction of the screen height) becomes a scroll.
constexpr float kDragThreshold = 0.015f;

Box2 toPixels(const Box2& b, Vec2 scale, Vec2 offset) {
    return Box2::fromCorners({b.min.x * scale.x + offset.x, b.min.y * scale.y + offset.y},
                             {b.max.x * scale.x + offset.x, b.max.y * scale.y + offset.y});
}

// NaN fails both comparisons and becomes 1, so a group with a NaN alpha stays opaque.
float clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : (std::isnan(v) ? 1 : v));
}

}  // namespace

// True only when the newest layout reached this element. Passes count from 1, so 0 marks one never
// reached, and an element that the newest pass skipped still carries an older number.
bool UiElement::laidOut() const {
    if (layout_.pass == 0 || destroyed()) return false;
    const UiSystem* ui = uiSystem();
    return ui && layout_.pass == ui->layoutPass();
}

UiSystem* UiElement::uiSystem() const {
    return UiSystem::of(engine());
}

bool UiRect::laidOut() const {
    if (pass_ == 0 || destroyed()) return false;
    const UiSystem* ui = UiSystem::of(engine());
    return ui && pass_ == ui->layoutPass();
}

UiSystem::UiSystem(Engine& engine) : engine_(&engine) {
    canvases_.reserve(16);
    order_.reserve(16);
    elements_.reserve(256);
    // Room for every slot pointer() may create, so the vector does not reallocate while a
    // PointerState pointer into it is in use.
    pointers_.reserve(Input::kMaxPointers + 1);
}

UiSystem::~UiSystem() = default;

UiSystem* UiSystem::of(const Engine& engine) {
    return engine.system<UiSystem>();
}

UiSystem& UiSystem::install(Engine& engine) {
    if (UiSystem* ui = of(engine)) return *ui;
    return engine.addSystem<UiSystem>(engine);
}

int UiSystem::screenWidth() const {
    int w = engine_->input().screenWidth();
    return w > 0 ? w : 1280;
}

int UiSystem::screenHeight() const {
    int h = engine_->input().screenHeight();
    return h > 0 ? h : 720;
}

// A second registration is ignored; a canvas listed twice would be laid out twice in one pass.
void UiSystem::addCanvas(Canvas& canvas) {
    for (const auto& c : canvases_)
        if (c.get() == &canvas) return;
    canvases_.emplace_back(canvas);
}

void UiSystem::removeCanvas(Canvas& canvas) {
    std::erase_if(canvases_, [&](const Ref<Canvas>& c) { return !c || c.get() == &canvas; });
}

// ---------------------------------------------------------------------------------------
// Layout

void UiSystem::layout() {
    // Raising the number first makes all earlier boxes count as stale until this pass reaches
    // their owners again.
    ++pass_;
    elements_.resize(0);
    // The loop below uses the entries without a null test, so dead ones must go first.
    std::erase_if(canvases_, [](const Ref<Canvas>& c) { return !c; });

    // Roots only: a canvas inside another canvas is laid out as part of it.
    order_.resize(0);
    for (const auto& ref : canvases_) {
        Canvas* c = ref.get();
        if (!c->isActiveAndEnabled()) continue;
        SceneObject* up = c->object().parent();
        if (up && up->componentOfKindInParent(kUiKindCanvas)) continue;
        order_.push_back(c);
    }
    // World canvases lie in the 3D view, under every screen canvas. Insertion sort: stable,
    // and no scratch memory for these few entries.
    auto before = [](const Canvas* a, const Canvas* b) {
        // A world canvas with sortOrder 10 still goes before a screen canvas with 0; equal entries
        // keep the order they registered in.
        bool aw = a->mode == CanvasMode::World, bw = b->mode == CanvasMode::World;
        if (aw != bw) return aw;
        return a->sortOrder < b->sortOrder;
    };
    for (std::size_t i = 1; i < order_.size(); ++i)
        for (std::size_t j = i; j > 0 && before(order_[j], order_[j - 1]); --j)
            std::swap(order_[j], order_[j - 1]);

    const int w = screenWidth(), h = screenHeight();
    for (Canvas* c : order_) layoutCanvas(*c, w, h);

    // An open dropdown that vanished or can no longer react closes.
    if (UiDropdown* d = dropdown_.get())
        if (!d->canReact()) d->hide();
    if (UiInputField* f = focused_.get())
        if (!f->canReact()) f->endEdit();
}

// Builds the starting Frame of a root canvas, the map from its units to pixels, and walks the tree
// with it.
void UiSystem::layoutCanvas(Canvas& canvas, int width, int height) {
    Frame f;
    SceneObject& obj = canvas.object();
    auto* rect = static_cast<UiRect*>(obj.componentOfKind(kUiKindRect));
    if (canvas.mode == CanvasMode::Screen) {
        float k = canvas.scaleFactorFor(width, height);
        canvas.scaleFactor_ = k;
        // With k = 2 a 1920 x 1080 screen is 960 x 540 canvas units.
        f.local = {{0, 0}, {static_cast<float>(width) / k, static_cast<float>(height) / k}};
        f.scale = {k, k};
    } else {
        // The canvas rectangle in its object's local metres, pivot at the object's origin.
        Vec2 size = rect ? rect->sizeDelta : canvas.referenceResolution;
        Vec2 pivot = rect ? rect->pivot : Vec2{0.5f, 0.5f};
        f.local = Box2::fromCorners({-size.x * pivot.x, -size.y * pivot.y},
                                    {size.x * (1 - pivot.x), size.y * (1 - pivot.y)});
        Vec2 o, ex, ey;
        // Projects the origin and the points one unit along x and y; the differences give pixels
        // per unit. If one of the three fails, the whole canvas is invisible for this pass.
        f.visible = projection_ && projection_(obj.transformPoint({0, 0, 0}), o) &&
                    projection_(obj.transformPoint({1, 0, 0}), ex) &&
                    projection_(obj.transformPoint({0, 1, 0}), ey);
        if (f.visible) {
            // Flat panels facing the camera: an axis-aligned map is close enough.
            Vec2 dx = ex - o, dy = ey - o;
            // The sign keeps a mirrored axis mirrored: an x step of (-50, 0) pixels gives a scale
            // of -50.
            f.scale = {dx.length() * (dx.x < 0 ? -1.0f : 1.0f),
                       dy.length() * (dy.y < 0 ? -1.0f : 1.0f)};
            // The cap is a share of the screen height per unit. 0.1 at height 720 allows 72
            // pixels, so a y scale of 144 halves both axes and the proportions hold. Zero or less
            // turns the cap off.
            const float limit = canvas.maxUnitOnScreen * static_cast<float>(height);
            if (limit > 0.0f && std::fabs(f.scale.y) > limit)
                f.scale = f.scale * (limit / std::fabs(f.scale.y));
            f.offset = o;
            canvas.scaleFactor_ = std::fabs(f.scale.y);
        } else {
            canvas.scaleFactor_ = 1.0f;
        }
    }
    // visit() leaves a root's rectangle alone, so its boxes and pass number are set here.
    if (rect) {
        rect->localBox_ = f.local;
        rect->screenBox_ = toPixels(f.local, f.scale, f.offset);
        rect->pass_ = pass_;
    }
    visit(obj, f, true);
}

// Lays out one object and then its children, passing down a changed copy of the parent's Frame.
// The order matters: the rectangle sets the map, the group then sets alpha and input flags, and
// the object's own elements receive both before the children are visited. An object with no
// rectangle hands on its parent's unchanged, and a group acts on the elements of its own object
// too.
void UiSystem::visit(SceneObject& object, const Frame& parent, bool root) {
    Frame f = parent;
    UiRect* rect = nullptr;
    UiGroup* group = nullptr;
    bool hasElements = false;
    for (const auto& c : object.components()) {
        // The kind bits are what make the static_casts below valid, so a class must set only the
        // bits of types it derives from.
        const std::uint16_t kind = c->kindBits();
        if (kind & kUiKindElement) hasElements = true;
        if (kind == 0 || c->destroyed()) continue;
        // The first rectangle and the first enabled group win; further ones on the same object
        // have no effect here.
        if (!rect && (kind & kUiKindRect)) rect = static_cast<UiRect*>(c.get());
        if (!group && (kind & kUiKindGroup) && c->enabled()) group = static_cast<UiGroup*>(c.get());
        // A disabled canvas inside another hides its subtree.
        if (!root && (kind & kUiKindCanvas) && !c->enabled()) return;
    }

    if (rect && !root) {
        Box2 box = rect->localBoxIn(parent.local);
        Vec2 pp = rect->pivotPointIn(parent.local);
        Vec2 s{rect->localScale.x, rect->localScale.y};
        // Scaling about the pivot: pixel = parent.scale * (pp + (q - pp) * s) + parent.offset.
        f.scale = {parent.scale.x * s.x, parent.scale.y * s.y};
        // The part of the formula that does not depend on q. With parent scale 2, parent offset 0,
        // pivot 10 and s 0.5, the scale is 1 and the offset 10, so the pivot stays on pixel 20.
        f.offset = {parent.scale.x * pp.x * (1 - s.x) + parent.offset.x,
                    parent.scale.y * pp.y * (1 - s.y) + parent.offset.y};
        f.local = box;
        rect->localBox_ = box;
        rect->screenBox_ = toPixels(box, f.scale, f.offset);
        rect->pass_ = pass_;
    }
    if (group) {
        float a = clamp01(group->alpha);
        // ignoreParentGroups replaces what came from above. Otherwise alphas multiply, 0.5 inside
        // 0.5 giving 0.25, and one false flag higher up is enough to switch it off below.
        if (group->ignoreParentGroups) {
            f.alpha = a;
            f.interactable = group->interactable;
            f.blocksInput = group->blocksInput;
        } else {
            f.alpha *= a;
            f.interactable = f.interactable && group->interactable;
            f.blocksInput = f.blocksInput && group->blocksInput;
        }
    }

    const Box2 pixels = toPixels(f.local, f.scale, f.offset);
    // Kept apart from f.clip because a scroll view limits what lies below it, not the elements on
    // its own object.
    Box2 childClip = f.clip;
    bool childClipped = f.clipped;
    // Index loop: onLayout is allowed to add components.
    for (std::size_t i = 0; hasElements && i < object.components().size(); ++i) {
        Component* c = object.components()[i].get();
        if (!(c->kindBits() & kUiKindElement)) continue;
        auto* e = static_cast<UiElement*>(c);
        if (!e->isActiveAndEnabled()) continue;
        UiElement::Layout& l = e->layout_;
        l.box = pixels;
        // Absolute values, so a mirrored axis still yields a positive number of pixels per unit.
        l.scale = {std::fabs(f.scale.x), std::fabs(f.scale.y)};
        l.alpha = f.alpha;
        l.interactable = f.interactable;
        l.blocksInput = f.blocksInput;
        l.clip = f.clip;
        l.clipped = f.clipped;
        l.visible = f.visible;
        l.pass = pass_;
        elements_.emplace_back(*e);
        if (e->kindBits() & kUiKindScrollView) {
            auto* sv = static_cast<UiScrollView*>(e);
            // Must be set before onLayout, which clamps the content against it.
            sv->viewLocal_ = f.local;
            // Nested scroll views clip to the overlap of their viewports.
            childClip = childClipped ? childClip.intersect(pixels) : pixels;
            childClipped = true;
        }
        e->onLayout();
    }
    f.clip = childClip;
    f.clipped = childClipped;

    // Children come after onLayout, so content that a scroll view has just clamped gets its
    // corrected place in this same pass. Indexing stays valid if the list grows meanwhile.
    for (std::size_t i = 0; i < object.children().size(); ++i) {
        SceneObject* child = object.children()[i];
        if (child->activeInHierarchy() && !child->destroyed()) visit(*child, f, false);
    }
}

// ---------------------------------------------------------------------------------------
// Hit testing

UiElement* UiSystem::elementAt(Vec2 p) const {
    // Backwards through the draw order, so the first match is the one on top.
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        UiElement* e = it->get();
        // A skipped element does not end the search, so what lies beneath it can still take the
        // point.
        if (!e || !e->layout_.visible || !e->layout_.blocksInput || !e->catchesPointer()) continue;
        if (e->layout_.clipped && !e->layout_.clip.contains(p)) continue;
        if (e->coversPoint(p)) return e;
    }
    return nullptr;
}

// Climbs from the hit element to the nearest enabled selectable. One that cannot react ends the
// climb with null instead of passing the press on, so a non-interactable button inside a larger
// button does not click the larger one.
UiSelectable* UiSystem::handlerFor(UiElement& hit) const {
    for (SceneObject* o = &hit.object(); o; o = o->parent()) {
        for (const auto& c : o->components()) {
            auto* s = dynamic_cast<UiSelectable*>(c.get());
            if (s && s->isActiveAndEnabled()) return s->canReact() ? s : nullptr;
        }
        // Presses stay inside their interface tree.
        if (o->getComponent<Canvas>() &&
            !(o->parent() && o->parent()->getComponentInParent<Canvas>()))
            break;
    }
    return nullptr;
}

// Unlike handlerFor, this does not stop at the root canvas. laidOut() rules out a view whose
// viewport box is from an older pass.
UiScrollView* UiSystem::scrollViewFor(UiElement& hit) const {
    for (SceneObject* o = &hit.object(); o; o = o->parent())
        for (const auto& c : o->components()) {
            auto* s = dynamic_cast<UiScrollView*>(c.get());
            if (s && s->isActiveAndEnabled() && s->laidOut()) return s;
        }
    return nullptr;
}

UiSelectable* UiSystem::selectableAt(Vec2 p) const {
    UiElement* hit = elementAt(p);
    return hit ? handlerFor(*hit) : nullptr;
}

// ---------------------------------------------------------------------------------------
// Pointers

UiSystem::PointerState* UiSystem::pointer(int id, bool create) {
    for (PointerState& p : pointers_)
        if (p.active && p.id == id) return &p;
    if (!create) return nullptr;
    for (PointerState& p : pointers_)
        if (!p.active) {
            // A press that only closed a dropdown frees its slot by clearing active and leaves the
            // rest, so the slot is reset before reuse.
            p = PointerState{};
            p.id = id;
            p.active = true;
            return &p;
        }
    // At most kMaxPointers + 1 slots exist, matching the reserve in the constructor; a further
    // pointer gets null and its press is ignored.
    if (pointers_.size() > static_cast<std::size_t>(Input::kMaxPointers)) return nullptr;
    PointerState& p = pointers_.emplace_back();
    p.id = id;
    p.active = true;
    return &p;
}

// Ends one press and frees its slot. pressed_ is cleared before the control hears of the release.
void UiSystem::releasePointer(PointerState& p, Vec2 at, bool cancelled) {
    if (UiSelectable* t = p.target.get()) {
        t->pressed_ = false;
        // Only a hit test that leads back to the same control counts as over it, so sliding off a
        // button before letting go gives false. Its label counts as the button, since the hit
        // climbs to it.
        bool over = !cancelled && t->canReact() && selectableAt(at) == t;
        t->pointerUp(at, over);
    } else if (UiDropdown* d = dropdown_.get(); d && p.option >= 0 && !cancelled) {
        // Pressing option 2 and letting go on option 3 chooses neither.
        if (d->optionAt(at) == p.option) d->choose(p.option);
    }
    p = PointerState{};
}

void UiSystem::onPointer(int pointerId, Vec2 p, PointerPhase phase) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
    switch (phase) {
        case PointerPhase::Down: {
            layout();
            // A second Down with the same id ends the first press without a click.
            if (PointerState* old = pointer(pointerId, false)) releasePointer(*old, p, true);
            PointerState* ps = pointer(pointerId, true);
            if (!ps) return;
            ps->start = ps->last = p;
            // An open list takes the press: an option, its own caption, or a click outside
            // that only closes it.
            if (UiDropdown* d = dropdown_.get()) {
                int opt = d->optionAt(p);
                if (opt >= 0) {
                    // No target is set, so the option number alone settles the release.
                    ps->option = opt;
                    return;
                }
                if (selectableAt(p) != d) {
                    d->hide();
                    // The press that closes the list is used up: with the slot inactive, its moves
                    // and release find no pointer.
                    ps->active = false;
                    return;
                }
            }
            UiElement* hit = elementAt(p);
            UiSelectable* sel = hit ? handlerFor(*hit) : nullptr;
            // Done before the new control hears of the press, so the old edit has been ended by
            // the time pointerDown runs.
            if (UiInputField* f = focused_.get(); f && sel != f) f->endEdit();
            ps->target = sel;
            // Remembered even when a control takes the press, so a drag that starts on a button
            // can still turn into a scroll.
            ps->scroll = hit ? scrollViewFor(*hit) : nullptr;
            if (sel) {
                sel->pressed_ = true;
                sel->pointerDown(p);
            }
            return;
        }
        case PointerPhase::Move: {
            PointerState* ps = pointer(pointerId, false);
            if (!ps) return;
            UiScrollView* sv = ps->scroll.get();
            // At a height of 720 this is 10.8 pixels.
            float threshold = kDragThreshold * static_cast<float>(screenHeight());
            if (!ps->scrolling && sv && Vec2::distance(p, ps->start) > threshold) {
                UiSelectable* t = ps->target.get();
                if (!t || t->yieldsToScroll()) {
                    if (t) {
                        // The control is let go without a click and then forgotten, so the final
                        // release cannot reach it.
                        t->pressed_ = false;
                        t->pointerUp(p, false);
                        ps->target.reset();
                    }
                    ps->scrolling = true;
                }
            }
            if (ps->scrolling && sv) {
                Vec2 s = sv->pixelScale();
                // Measured from the previous move, not from the press, so the content does not
                // jump by the distance covered in earlier moves. Dividing by the pixels per unit
                // turns 30 pixels at scale 2 into 15 units.
                Vec2 d = p - ps->last;
                sv->scrollBy({s.x > 0 ? d.x / s.x : 0.0f, s.y > 0 ? d.y / s.y : 0.0f});
            } else if (UiSelectable* t = ps->target.get(); t && t->canReact()) {
                t->pointerDrag(p);
            }
            ps->last = p;
            return;
        }
        case PointerPhase::Up: {
            if (PointerState* ps = pointer(pointerId, false)) releasePointer(*ps, p, false);
            return;
        }
    }
}

void UiSystem::cancelPointers() {
    for (PointerState& p : pointers_)
        if (p.active) releasePointer(p, p.last, true);
}

void UiSystem::onHover(Vec2 p) {
    layout();
    UiSelectable* s = selectableAt(p);
    UiSelectable* old = hovered_.get();
    if (old != s) {
        if (old) old->hovered_ = false;
        if (s) s->hovered_ = true;
        hovered_ = s;
    }
    // Kept for draw(), which hands it to the open list; -1 stands for no option.
    UiDropdown* d = dropdown_.get();
    dropdownHover_ = d ? d->optionAt(p) : -1;
}

void UiSystem::onMouseLeft() {
    if (UiSelectable* old = hovered_.get()) old->hovered_ = false;
    hovered_.reset();
    dropdownHover_ = -1;
}

void UiSystem::onScroll(Vec2 p, float notches) {
    // While a list is open the wheel does nothing, so the views beneath it stay where they are.
    if (!std::isfinite(notches) || notches == 0.0f || dropdown_) return;
    layout();
    UiElement* hit = elementAt(p);
    UiScrollView* sv = hit ? scrollViewFor(*hit) : nullptr;
    if (!sv) return;
    // Two notches at the default sensitivity of 30 give 60 units. A view that scrolls both ways
    // uses the wheel for y only.
    float step = notches * sv->scrollSensitivity;
    // Away from the user shows what lies above: the content moves down.
    if (sv->vertical)
        sv->scrollBy({0.0f, -step});
    else if (sv->horizontal)
        sv->scrollBy({step, 0.0f});
}

void UiSystem::onTextInput(std::string_view utf8) {
    if (UiInputField* f = focused_.get(); f && f->canReact()) f->insertText(utf8);
}

// True means that a field had the focus, not that the key changed anything.
bool UiSystem::onEditKey(KeyCode key) {
    UiInputField* f = focused_.get();
    if (!f) return false;
    f->editKey(key);
    return true;
}

// ---------------------------------------------------------------------------------------
// Focus and open lists

void UiSystem::focus(UiInputField* field) {
    if (field) {
        field->focus();
    } else if (UiInputField* f = focused_.get()) {
        f->endEdit();
    }
}

// focused_ is switched before the old edit ends. When the old field then reports fieldUnfocused,
// the comparison there no longer matches and the new focus survives.
void UiSystem::fieldFocused(UiInputField& field) {
    UiInputField* old = focused_.get();
    focused_ = &field;
    if (old && old != &field) old->endEdit();
}

void UiSystem::fieldUnfocused(UiInputField& field) {
    if (focused_.get() == &field) focused_.reset();
}

// The same order as in fieldFocused: with dropdown_ already replaced, the old list's
// dropdownClosed cannot clear the new one.
void UiSystem::dropdownOpened(UiDropdown& dropdown) {
    UiDropdown* old = dropdown_.get();
    dropdown_ = &dropdown;
    dropdownHover_ = -1;
    if (old && old != &dropdown) old->hide();
}

void UiSystem::dropdownClosed(UiDropdown& dropdown) {
    if (dropdown_.get() == &dropdown) dropdown_.reset();
}

// ---------------------------------------------------------------------------------------
// Drawing and frames

void UiSystem::draw(UiPainter& painter, double time) {
    // Laid out again so that the picture includes what input and code changed since the last pass.
    layout();
    UiDrawContext ctx{painter, time};
    bool clipSet = false;
    Box2 clip;
    for (const auto& ref : elements_) {
        UiElement* e = ref.get();
        if (!e || !e->layout_.visible) continue;
        const UiElement::Layout& l = e->layout_;
        // setClip is called only when the clip differs from the last one set; while nothing is
        // clipped, the boxes are not compared.
        if (l.clipped != clipSet || (l.clipped && !(l.clip == clip))) {
            painter.setClip(l.clipped ? &l.clip : nullptr);
            clipSet = l.clipped;
            clip = l.clip;
        }
        e->draw(ctx);
    }
    // The open list and the ring come last and start without a clip, so they can reach outside a
    // scroll view.
    if (clipSet) painter.setClip(nullptr);
    if (UiDropdown* d = dropdown_.get(); d && d->visible()) d->drawList(ctx, dropdownHover_);
    // The pad's highlight: a ring round the control, clear on light and dark alike.
    if (UiSelectable* s = navFocus_.get(); s && s->layout_.visible) {
        // Height 1080 gives 4.5 pixels; below 480 the minimum of 2 applies.
        const float px = std::max(2.0f, static_cast<float>(screenHeight()) / 240.0f);
        Box2 ring = s->screenBox();
        ring.min = ring.min - Vec2{px * 1.5f, px * 1.5f};
        ring.max = ring.max + Vec2{px * 1.5f, px * 1.5f};
        // The dark stroke is twice as wide as the yellow one and drawn first, so it shows as an
        // edge beside it.
        painter.strokeRect(ring, {0.05f, 0.06f, 0.08f, 0.9f}, px * 2.0f, px * 4.0f);
        painter.strokeRect(ring, {1.0f, 0.85f, 0.2f, 1.0f}, px, px * 4.0f);
    }
}

void UiSystem::afterLateUpdate(float) {
    layout();
}

// ---------------------------------------------------------------------------------------
// Pad navigation

bool UiSystem::reachable(UiSelectable& s) const {
    if (!dynamic_cast<UiButton*>(&s) && !dynamic_cast<UiToggle*>(&s)) return false;
    if (!s.visible() || !s.canReact()) return false;
    const Box2& b = s.screenBox();
    if (b.size().x <= 0.0f || b.size().y <= 0.0f) return false;
    // The hit test at the centre rejects a control that is covered or clipped there, or in a group
    // that lets input through. It needs a current layout, which navigate() and submit() run first.
    return selectableAt(b.center()) == &s;
}

// Uses the same hovered_ flag as the mouse, so a control needs no separate state for the pad.
void UiSystem::highlight(UiSelectable* s) {
    if (UiSelectable* old = navFocus_.get(); old && old != s) old->hovered_ = false;
    navFocus_ = s;
    if (s) s->hovered_ = true;
}

void UiSystem::clearNavigation() {
    highlight(nullptr);
}

bool UiSystem::navigate(Vec2 direction) {
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y)) return false;
    layout();
    UiSelectable* current = navFocus_.get();
    // A highlight that can no longer be reached counts as none, and the search starts over in
    // reading order.
    if (current && !reachable(*current)) current = nullptr;
    UiSelectable* best = nullptr;
    float bestScore = 0.0f;
    const float length = direction.length();
    for (const Ref<UiElement>& e : elements_) {
        auto* s = dynamic_cast<UiSelectable*>(e.get());
        if (!s || s == current || !reachable(*s)) continue;
        const Vec2 c = s->screenBox().center();
        float score = 0.0f;
        // A zero direction also takes this branch. A centre at (900, 600) scores -2456700 and one
        // at (100, 500) scores -2047900; the lowest score wins, so the higher control is picked,
        // and x decides between equal heights.
        if (!current || length < 1e-6f) {
            // Reading order: the highest first, then the leftmost (y grows upwards).
            score = -c.y * 4096.0f + c.x;
        } else {
            const Vec2 d = c - current->screenBox().center();
            const Vec2 unit = direction * (1.0f / length);
            const float along = d.x * unit.x + d.y * unit.y;
            if (along <= 1.0f) continue;  // not in that direction
            // The distance sideways from the asked direction. A control 100 ahead scores 100,
            // while one 60 ahead and 30 aside scores 60 + 2 * 30 = 120, so the first wins.
            const float across = std::fabs(d.x * unit.y - d.y * unit.x);
            // Straight ahead beats diagonal: sideways offset counts double.
            score = along + 2.0f * across;
        }
        if (!best || score < bestScore) {
            best = s;
            bestScore = score;
        }
    }
    // With nothing in that direction a reachable highlight stays where it is, while one that is no
    // longer reachable is cleared.
    if (best) highlight(best);
    else if (!current) highlight(nullptr);
    return navFocus_.get() != nullptr;
}

bool UiSystem::submit() {
    layout();
    UiSelectable* s = navFocus_.get();
    if (!s || !reachable(*s)) return false;
    const Vec2 c = s->screenBox().center();
    // The same order as a real press: pressed_ is set before pointerDown and cleared before
    // pointerUp, which is told that the release is over the control.
    s->pressed_ = true;
    s->pointerDown(c);
    s->pressed_ = false;
    s->pointerUp(c, true);
    return true;
}

// Forgets presses, highlights, focus and the open list without calling the controls back.
// canvases_ is left alone, since layout() sweeps out entries whose canvas is gone.
void UiSystem::onSceneUnloaded() {
    pointers_.clear();
    navFocus_.reset();
    hovered_.reset();
    dropdown_.reset();
    focused_.reset();
    elements_.clear();
}

}  // namespace vl
