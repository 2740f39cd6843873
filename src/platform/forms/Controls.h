#pragma once
// Controls over Qt widgets: a TControl owns one QWidget, placed in its
// parent's client area at Left/Top with Width x Height.
#include "platform/rtl/Component.h"
#include "platform/rtl/Graphics.h"

#include <QAccessible>
#include <QPointer>
#include <QWidget>
#include <initializer_list>

class QAction;
class QColor;

namespace vcl {

class TWinControl;

// Qt picks glyphs per character: the charset is kept as stored and not acted on.
enum class TFontCharset {
    ANSI_CHARSET, DEFAULT_CHARSET, SYMBOL_CHARSET, MAC_CHARSET, SHIFTJIS_CHARSET, HANGEUL_CHARSET,
    JOHAB_CHARSET, GB2312_CHARSET, CHINESEBIG5_CHARSET, GREEK_CHARSET, TURKISH_CHARSET, VIETNAMESE_CHARSET,
    HEBREW_CHARSET, ARABIC_CHARSET, BALTIC_CHARSET, RUSSIAN_CHARSET, THAI_CHARSET, EASTEUROPE_CHARSET, OEM_CHARSET,
};
enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

// The parent's edges a control keeps its distance to when the parent is
// resized: both sides of a dimension stretch it, one side moves it with that
// edge, neither keeps its centre at the same share of the parent.
enum class TAnchorKind { akLeft, akTop, akRight, akBottom };
class TAnchors {
public:
    constexpr TAnchors() = default;
    constexpr TAnchors(std::initializer_list<TAnchorKind> kinds)
    {
        for (TAnchorKind k : kinds)
            bits_ |= Bit(k);
    }
    constexpr bool Contains(TAnchorKind k) const { return (bits_ & Bit(k)) != 0; }
    constexpr TAnchors With(TAnchorKind k) const
    {
        TAnchors more = *this;
        more.bits_ |= Bit(k);
        return more;
    }
    friend constexpr bool operator==(TAnchors, TAnchors) = default;

private:
    static constexpr unsigned Bit(TAnchorKind k) { return 1u << static_cast<unsigned>(k); }
    unsigned bits_ = 0;
};
inline constexpr TAnchors DefaultAnchors{TAnchorKind::akLeft, TAnchorKind::akTop};

struct TFont {
    TFontCharset Charset = TFontCharset::DEFAULT_CHARSET;
    String Name;
    int Height = 0; // negative: pixel height of the characters; 0: the desktop's size
    TColor Color = clWindowText;
    std::vector<String> Style; // names of TFontStyle values
    friend bool operator==(const TFont&, const TFont&) = default;
};
// An action's name for assistive tools when its text alone would not say
// enough (an item of a submenu); unset, its text.
inline constexpr char ActionNameProperty[] = "vcl.actionName";
QString ActionName(const QAction& action);

// Lets assistive tools ask our controls for their descriptions; the application installs it.
void InstallAccessibility();

// The frame the window manager puts round a top-level window; empty while it has none.
QMargins FrameMargins(const QWidget* window);

// Resolves a stored colour, system colours through the widget's palette.
QColor ToQColor(TColor color, const QWidget* context = nullptr);

class TControl : public TComponent {
    VCL_CLASS(TControl, TComponent)

    explicit TControl(TOwner owner);
    ~TControl() override;

    QWidget* Widget() const { return widget_; }

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    virtual void SetBounds(int left, int top, int width, int height);
    // One side of the bounds, through SetBounds.
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }

    // Kept as the parent's client area changes, from the bounds last set and
    // the parent's size then; setting them (or the bounds) starts afresh.
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);
    // The parent's client area is now `size`: anchored sides follow it.
    void ParentResized(QSize size);

    const String& Caption() const { return caption_; }
    void SetCaption(String caption);

    // What assistive tools are told the control is; NoRole leaves role and
    // description to Qt's own interface for the widget.
    virtual QAccessible::Role AccessibleRole() const { return QAccessible::NoRole; }
    // A longer text a screen reader reads on request, worked out when asked;
    // empty: the widget's own.
    virtual String AccessibleDescription() const { return {}; }
    // Parts the control draws that assistive tools see as children of its
    // own, after its child widgets (a chart's legend entries); the control
    // keeps them, Qt's cache owns them.
    virtual int AccessibleChildCount() const { return 0; }
    virtual QAccessibleInterface* AccessibleChild(int) const { return nullptr; }
    // Commands assistive tools can run on the control itself, named by their
    // text and described by their status tip (a chart's menu items); running
    // one triggers it once the event loop's turn is over.
    virtual QList<QAction*> AccessibleActions() const { return {}; }
    // Tells assistive tools the description changed (no-op while none listens).
    void AccessibleDescriptionChanged();

    // What a screen reader speaks for the control: the stored AccessibleName,
    // else what the control shows as its name (the caption).
    const String& AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(String name);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);

    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
    // Runs OnClick at the layer's boundary.
    virtual void Click();

protected:
    // Subclasses hand over the widget they draw with; we own it.
    void SetWidget(QWidget* widget);
    // Shows the caption; buttons carry it as their text.
    virtual void CaptionChanged();
    // The name a control shows when no AccessibleName is stored.
    virtual String ShownName() const { return caption_; }
    // Hands the name to the widget; call when ShownName changes.
    void UpdateAccessibleName();

private:
    // Bounds applied without becoming the anchors' new starting point.
    void PlaceWidget(int left, int top, int width, int height);
    void RememberAnchorStart();
    QSize ParentClientSize() const;

    QPointer<QWidget> widget_;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAnchors anchors_ = DefaultAnchors;
    QRect anchorBounds_; // the bounds last set, which anchors move from
    QSize anchorParent_; // the parent's client size then; invalid while unknown
    String caption_;
    String accessibleName_;
    bool visible_ = true;
    TNotifyEvent onClick_;
};

class TWinControl : public TControl {
    VCL_CLASS(TWinControl, TControl)

    using TControl::TControl;

    // Tab stops are visited in ascending TabOrder; a change after loading
    // re-chains the parent's stops at once.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool stop);
    // Whether Tab visits the control now: its TabStop, unless the control
    // has a rule of its own (a chart while its legend shows entries). Such a
    // control takes the focus by Tab only, not by a click.
    virtual bool InTabChain() const { return tabStop_; }

    // Puts the tab stops among this control's children in their order,
    // wrapping round.
    void ChainTabStops();

    // The client area is now `size`: each child control keeps its anchors.
    void ClientResized(QSize size);

protected:
    // Applies InTabChain to the widget and, after loading, to the parent's
    // chain; a focused control that leaves it hands the focus on.
    void TabChainChanged();

    int tabOrder_ = -1;
    bool tabStop_ = false;
};

} // namespace vcl
