/*
 * Ties controls to the Qt widgets that show them. A control holds its own bounds, visibility,
 * caption and tab settings and passes them on when it has a widget, so they can be set before one
 * exists. The widget carries a pointer back to its control, by which the accessibility factory and
 * the resize walk find it. Bounds set from outside become the starting point for anchors, and each
 * later parent size is worked out from that start. The property tables behind Class() name the
 * accessors through which these values are read and set.
 */
#include "Controls.h"

#include "FontProperties.h"
#include "platform/rtl/ClassTable.h"
#include "platform/rtl/SafeCall.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <utility>

namespace vcl {

QColor ToQColor(TColor color, const QWidget* context)
{
    // System colours stand for a role, not for red, green and blue, so they are looked up in the
    // palette: the context's, or the application's when there is none. A system colour not listed
    // gets the window background.
    if (IsSystemColor(color)) {
        const QPalette pal = context ? context->palette() : QApplication::palette();
        switch (color) {
        case clBtnFace: return pal.color(QPalette::Window);
        case clWindow: return pal.color(QPalette::Base);
        case clWindowText: return pal.color(QPalette::WindowText);
        default: return pal.color(QPalette::Window);
        }
    }
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

QString ActionName(const QAction& action)
{
    // A name set as a property wins over the visible text, even when it is empty; only an unset
    // property falls back.
    const QVariant name = action.property(ActionNameProperty);
    return name.isValid() ? name.toString() : action.text();
}

QMargins FrameMargins(const QWidget* window)
{
    // Each margin is the distance from the client area out to the frame: a frame starting at x 100
    // around a client area starting at 108 has a left margin of 8.
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

namespace {

// Each of our widgets carries its control, so the link goes with the widget,
// and the widget goes with its control.
constexpr char kControl[] = "vcl.control";

TControl* ControlOf(const QObject* object)
{
    // An object without the property yields an invalid QVariant and so null, which lets callers
    // ask this of any QObject.
    return static_cast<TControl*>(object->property(kControl).value<void*>());
}

// A widget whose role and description come from its control, always current.
class DescribedWidget : public QAccessibleWidget {
public:
    DescribedWidget(QWidget* w, const TControl& control)
        : QAccessibleWidget(w, control.AccessibleRole()), control_(control)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description) {
            const String description = control_.AccessibleDescription();
            // An empty description falls through to Qt's own answer.
            if (!description.empty())
                return QString::fromStdString(description);
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return QAccessibleWidget::childCount() + control_.AccessibleChildCount(); }

    QAccessibleInterface* child(int index) const override
    {
        // Child widgets come first, then the children the control supplies itself. With two
        // widgets and three supplied children, index 3 is supplied child 1 and index 5 is null.
        // childCount() and indexOfChild() must keep this same numbering.
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        return index < childCount() ? control_.AccessibleChild(index - widgets) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        // Compared by address, so a supplied child is found only if AccessibleChild() returns the
        // same interface for it each time.
        for (int i = 0; i < control_.AccessibleChildCount(); ++i)
            if (control_.AccessibleChild(i) == child)
                return widgets + i;
        return QAccessibleWidget::indexOfChild(child);
    }

    // Qt's own (set focus) first, then the control's commands.
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        for (const QAction* a : control_.AccessibleActions())
            names << ActionName(*a);
        return names;
    }

    void doAction(const QString& name) override
    {
        // The control's commands are searched before Qt's actions, so a command sharing a name
        // with one of Qt's is the one that runs. Qt drops the queued call if the action is deleted
        // before it is delivered.
        QAction* a = Find(name);
        if (!a) {
            QAccessibleWidget::doAction(name);
            return;
        }
        // Queued: a command may open a modal box, and the screen reader
        // waits for this call to return.
        QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
    }

    QString localizedActionName(const QString& name) const override
    {
        return Find(name) ? name : QAccessibleWidget::localizedActionName(name);
    }

    QString localizedActionDescription(const QString& name) const override
    {
        const QAction* a = Find(name);
        if (!a)
            return QAccessibleWidget::localizedActionDescription(name);
        // Without a status tip the name serves as the description.
        return a->statusTip().isEmpty() ? ActionName(*a) : a->statusTip();
    }

    QStringList keyBindingsForAction(const QString& name) const override
    {
        const QAction* a = Find(name);
        if (!a)
            return QAccessibleWidget::keyBindingsForAction(name);
        QStringList keys;
        for (const QKeySequence& k : a->shortcuts())
            keys << k.toString(QKeySequence::NativeText);
        return keys;
    }

private:
    QAction* Find(const QString& name) const
    {
        // The list is asked for afresh on each search; of two commands with the same name, the
        // first is taken.
        for (QAction* a : control_.AccessibleActions())
            if (ActionName(*a) == name)
                return a;
        return nullptr;
    }

    const TControl& control_;
};

// Qt offers objects to its installed factories; returning null declines this one and leaves it to
// the others.
QAccessibleInterface* DescribedFactory(const QString&, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    const TControl* control = ControlOf(object);
    if (!w || !control || control->AccessibleRole() == QAccessible::NoRole)
        return nullptr; // Qt's own interface for edit boxes, buttons, ...
    return new DescribedWidget(w, *control);
}

} // namespace

void InstallAccessibility()
{
    static bool installed = false;
    // exchange() hands back the old value, so repeated calls install the factory once.
    if (!std::exchange(installed, true))
        QAccessible::installFactory(DescribedFactory);
}

void TControl::AccessibleDescriptionChanged()
{
    // The event is built only while accessibility is in use.
    if (widget_ && QAccessible::isActive()) {
        QAccessibleEvent e(widget_.data(), QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&e);
    }
}

TControl::TControl(TOwner owner) : TComponent(owner) {}

TControl::~TControl()
{
    // What the control owns went first, and their widgets with them.
    delete widget_.data();
}

// The widget must not be null. The object name is a copy of the control's name at this moment and
// does not follow later changes.
void TControl::SetWidget(QWidget* widget)
{
    widget_ = widget;
    widget_->setObjectName(QString::fromStdString(Name()));
    // The pointer is stored as a TControl*, the very type ControlOf() casts back to. Storing a
    // derived pointer instead could give a different address.
    widget_->setProperty(kControl, QVariant::fromValue(static_cast<void*>(this)));
}

void TControl::SetParent(TWinControl* parent)
{
    parent_ = parent;
    if (widget_) {
        // Qt's setParent() hides the widget and moves it to the new parent's origin, so geometry
        // and visibility have to be applied after it. Without a parent the widget stays hidden, as
        // it would otherwise appear as a window of its own.
        widget_->setParent(parent && parent->Widget() ? parent->Widget() : nullptr);
        widget_->setGeometry(left_, top_, width_, height_);
        widget_->setVisible(visible_ && parent);
    }
    // The new parent's size is the one that anchors now measure from.
    RememberAnchorStart();
}

void TControl::SetParentComponent(TComponent* parent)
{
    // A null parent fails the cast as well and is refused in the same way.
    auto p = dynamic_cast<TWinControl*>(parent);
    if (!p)
        throw EReadError("a control must be placed inside a window control");
    SetParent(p);
    // Copied again in case the name was set after the widget was made.
    if (widget_)
        widget_->setObjectName(QString::fromStdString(Name()));
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Bounds given from outside restart the anchors. ParentResized() calls PlaceWidget() directly
    // instead, so that its results never become the new starting point.
    PlaceWidget(left, top, width, height);
    RememberAnchorStart();
}

void TControl::PlaceWidget(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // Without a parent the bounds are only remembered; SetParent() applies them.
    if (widget_ && parent_)
        widget_->setGeometry(left, top, width, height);
}

void TControl::SetAnchors(TAnchors anchors)
{
    anchors_ = anchors;
    // New anchors count from where the control is now, so changing them does not move it by
    // itself.
    RememberAnchorStart();
}

QSize TControl::ParentClientSize() const
{
    // A default QSize is invalid, which ParentResized() reads as no starting size known yet.
    return parent_ && parent_->Widget() ? parent_->Widget()->size() : QSize();
}

void TControl::RememberAnchorStart()
{
    anchorBounds_ = QRect(left_, top_, width_, height_);
    anchorParent_ = ParentClientSize();
}

namespace {

// One dimension: where the control starts and how long it is, for the
// parent's length `now`, from `start` and `length` when it was `then`.
std::pair<int, int> Anchored(bool nearSide, bool farSide, int start, int length, int then, int now)
{
    // For start 10, length 40 and a parent going from 200 to 300: both sides anchored gives 10 and
    // 140, the far side alone 110 and 40, the near side alone 10 and 40. With neither, the centre
    // stays at 30/200 of the parent, that is 45, and the start becomes 25.
    const int grown = now - then;
    // A parent shrunk by more than the control's length would make it negative, so it stops at 0.
    if (nearSide && farSide)
        return {start, std::max(0, length + grown)};
    if (farSide)
        return {start + grown, length};
    // A parent that had no length gives no share to keep, and dividing by it must be avoided.
    if (nearSide || then <= 0)
        return {start, length};
    // The centre at the same share of the parent, as the parent's length changes.
    const double centre = (start + length / 2.0) / then;
    return {static_cast<int>(std::lround(centre * now - length / 2.0)), length};
}

} // namespace

void TControl::ParentResized(QSize size)
{
    if (!anchorParent_.isValid()) {
        anchorParent_ = size; // the first size known is where anchors start from
        return;
    }
    if (anchors_ == DefaultAnchors)
        return;
    using enum TAnchorKind;
    // Worked out from the remembered start, not from the current bounds, so rounding does not add
    // up over many resizes, and a control squeezed to nothing regains its length when the parent
    // grows back.
    const auto [left, width] = Anchored(anchors_.Contains(akLeft), anchors_.Contains(akRight), anchorBounds_.left(),
                                        anchorBounds_.width(), anchorParent_.width(), size.width());
    const auto [top, height] = Anchored(anchors_.Contains(akTop), anchors_.Contains(akBottom), anchorBounds_.top(),
                                        anchorBounds_.height(), anchorParent_.height(), size.height());
    if (left != left_ || top != top_ || width != width_ || height != height_)
        PlaceWidget(left, top, width, height);
}

void TControl::SetCaption(String caption)
{
    caption_ = std::move(caption);
    // The accessible name is refreshed too, since a control without one of its own is announced by
    // ShownName().
    CaptionChanged();
    UpdateAccessibleName();
}

void TControl::CaptionChanged()
{
    // The cast gives null for a missing widget or one that is not a button, and the caption is
    // then only stored here.
    if (auto* button = qobject_cast<QAbstractButton*>(widget_.data()))
        button->setText(QString::fromStdString(caption_));
}

void TControl::SetAccessibleName(String name)
{
    accessibleName_ = std::move(name);
    UpdateAccessibleName();
}

void TControl::UpdateAccessibleName()
{
    if (widget_)
        widget_->setAccessibleName(QString::fromStdString(accessibleName_.empty() ? ShownName() : accessibleName_));
}

void TControl::SetVisible(bool visible)
{
    visible_ = visible;
    // Without a parent only the wish is stored; SetParent() acts on it.
    if (widget_ && parent_)
        widget_->setVisible(visible);
}

void TControl::Click()
{
    if (onClick_) {
        // Called through a copy, because the handler may replace or clear onClick_, which would
        // destroy the function while it runs.
        auto handler = onClick_;
        SafeCall([&] { handler(this); });
    }
}

namespace {
// Far beyond any screen; a number past it is a broken description.
constexpr IntegerInRange<int> Coordinate{-1000000, 1000000};

constexpr EnumName<TFontCharset> charsets[] = {
    {"ANSI_CHARSET", TFontCharset::ANSI_CHARSET},
    {"DEFAULT_CHARSET", TFontCharset::DEFAULT_CHARSET},
    {"SYMBOL_CHARSET", TFontCharset::SYMBOL_CHARSET},
    {"MAC_CHARSET", TFontCharset::MAC_CHARSET},
    {"SHIFTJIS_CHARSET", TFontCharset::SHIFTJIS_CHARSET},
    {"HANGEUL_CHARSET", TFontCharset::HANGEUL_CHARSET},
    {"JOHAB_CHARSET", TFontCharset::JOHAB_CHARSET},
    {"GB2312_CHARSET", TFontCharset::GB2312_CHARSET},
    {"CHINESEBIG5_CHARSET", TFontCharset::CHINESEBIG5_CHARSET},
    {"GREEK_CHARSET", TFontCharset::GREEK_CHARSET},
    {"TURKISH_CHARSET", TFontCharset::TURKISH_CHARSET},
    {"VIETNAMESE_CHARSET", TFontCharset::VIETNAMESE_CHARSET},
    {"HEBREW_CHARSET", TFontCharset::HEBREW_CHARSET},
    {"ARABIC_CHARSET", TFontCharset::ARABIC_CHARSET},
    {"BALTIC_CHARSET", TFontCharset::BALTIC_CHARSET},
    {"RUSSIAN_CHARSET", TFontCharset::RUSSIAN_CHARSET},
    {"THAI_CHARSET", TFontCharset::THAI_CHARSET},
    {"EASTEUROPE_CHARSET", TFontCharset::EASTEUROPE_CHARSET},
    {"OEM_CHARSET", TFontCharset::OEM_CHARSET},
};

constexpr EnumName<TFontStyle> fontStyles[] = {
    {"fsBold", TFontStyle::fsBold},
    {"fsItalic", TFontStyle::fsItalic},
    {"fsUnderline", TFontStyle::fsUnderline},
    {"fsStrikeOut", TFontStyle::fsStrikeOut},
};
// The order here is also the order in which AnchorSet::Store() writes the names, however the set
// was put together.
constexpr EnumName<TAnchorKind> anchorKinds[] = {
    {"akLeft", TAnchorKind::akLeft},
    {"akTop", TAnchorKind::akTop},
    {"akRight", TAnchorKind::akRight},
    {"akBottom", TAnchorKind::akBottom},
};

// [akLeft, akTop, akRight, akBottom], read into the typed set.
struct AnchorSet {
    using Value = TAnchors;
    PropValue Store(const TAnchors& anchors) const
    {
        std::vector<String> names;
        for (const auto& kind : anchorKinds)
            if (anchors.Contains(kind.value))
                names.emplace_back(kind.name);
        return IdentSet{names};
    }
    TAnchors Read(const PropValue& v) const
    {
        // Starts from an empty value and not from DefaultAnchors, so a list that leaves out akLeft
        // really drops it.
        TAnchors anchors{};
        for (const String& name : AsSet(v))
            anchors = anchors.With(AsEnum(Ident{name}, anchorKinds, "anchor"));
        return anchors;
    }
    std::vector<std::string_view> Names() const { return {}; }
};
} // namespace

const PropTable<TFont>& FontProperties()
{
    // Built on the first call and shared from then on, so it does not depend on the order in which
    // source files initialise their statics.
    static const PropTable<TFont> table{
        Property("Charset", &TFont::Charset, TFontCharset::DEFAULT_CHARSET, Enum(charsets, "charset")),
        Property("Color", &TFont::Color, clWindowText, ColorNameOrNumber{}),
        Property("Height", &TFont::Height, 0, IntegerInRange<int>{-1000, 1000, "font height"}),
        Property("Name", &TFont::Name, String()),
        Property("Style", &TFont::Style, {}, EnumSet(fontStyles, "font style")),
    };
    return table;
}

const ClassInfo& TControl::Class()
{
    // Anchors needs AnchorSet to turn its typed set into a list of names and back.
    static const ClassInfo info = DeclareClass<TControl>({
        .name = "TControl",
        .properties = {
            Property("Left", &TControl::Left, &TControl::SetLeft, 0, Coordinate),
            Property("Top", &TControl::Top, &TControl::SetTop, 0, Coordinate),
            Property("Width", &TControl::Width, &TControl::SetWidth, 0, Coordinate),
            Property("Height", &TControl::Height, &TControl::SetHeight, 0, Coordinate),
            Property("Caption", &TControl::Caption, &TControl::SetCaption, String()),
            Property("Visible", &TControl::Visible, &TControl::SetVisible, true),
            Property("AccessibleName", &TControl::AccessibleName, &TControl::SetAccessibleName, String()),
            Property("Anchors", &TControl::Anchors, &TControl::SetAnchors, DefaultAnchors, AnchorSet{}),
        },
        .events = {Event("OnClick", &TControl::SetOnClick)},
    });
    return info;
}

void TWinControl::SetTabStop(bool stop)
{
    tabStop_ = stop;
    TabChainChanged();
}

namespace {

// The next control Tab would reach from `from`, or null when none.
QWidget* NextTabStop(QWidget* from)
{
    // The focus chain is a ring, so the walk ends on coming back to `from`. Visibility is asked
    // relative to the window, which gives the right answer even while the window itself is not
    // shown.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain())
        if (w->window() == from->window() && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(w->window()) &&
            w->isEnabled())
            return w;
    return nullptr;
}

// Qt chains only widgets of one window; a control's widget may have been
// taken into another (a test showing the chart alone).
bool SameWindow(const QWidget* a, const QWidget* b) { return a && b && a->window() == b->window(); }

} // namespace

void TWinControl::TabChainChanged()
{
    QWidget* w = Widget();
    if (!w)
        return;
    const bool in = InTabChain();
    // A tab stop takes focus by Tab and by click. A control in the chain without tabStop_ takes it
    // by Tab only, and one outside the chain not at all.
    w->setFocusPolicy(!in ? Qt::NoFocus : tabStop_ ? Qt::StrongFocus : Qt::TabFocus);
    // Siblings are not chained again while Loading() holds, as otherwise each property read could
    // rebuild the order.
    if (Parent() && !Loading())
        Parent()->ChainTabStops();
    if (in || !w->hasFocus())
        return;
    // Left holding the focus, it would keep keys it no longer acts on.
    if (QWidget* next = NextTabStop(w))
        next->setFocus(Qt::TabFocusReason);
    else
        w->clearFocus();
}

void TWinControl::SetTabOrder(int order)
{
    tabOrder_ = order;
    if (Parent() && !Loading())
        Parent()->ChainTabStops();
}

void TWinControl::ChainTabStops()
{
    std::vector<TWinControl*> stops;
    // Only components that this control both owns and is the parent of take part; a grandchild
    // belongs to its own parent's chain.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TWinControl*>(Components(i)); c && c->Parent() == this && c->InTabChain() &&
                                                                  SameWindow(c->Widget(), Widget()))
            stops.push_back(c);
    // Stable, so controls with equal orders, such as the default -1, keep their component order:
    // orders 2, -1, -1 come out as the second, the third, then the first.
    std::stable_sort(stops.begin(), stops.end(), [](auto* a, auto* b) { return a->TabOrder() < b->TabOrder(); });
    // Each call puts the second widget right after the first, so the pairs must be linked from
    // front to back. With fewer than two stops there is nothing to link.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1]->Widget(), stops[i]->Widget());
}

void TWinControl::ClientResized(QSize size)
{
    if (!Widget())
        return;
    // Walks the Qt children and not the components, so a control is reached whoever owns it.
    // Children without a control, or whose control names another parent, are passed over.
    for (QObject* child : Widget()->children())
        if (TControl* control = ControlOf(child); control && control->Parent() == this)
            control->ParentResized(size);
}

const ClassInfo& TWinControl::Class()
{
    // TabOrder defaults to -1, which sorts before any order from 0 up.
    static const ClassInfo info = DeclareClass<TWinControl>({
        .name = "TWinControl",
        .properties = {
            Property("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder, -1, Coordinate),
            Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, false),
        },
    });
    return info;
}

} // namespace vcl
