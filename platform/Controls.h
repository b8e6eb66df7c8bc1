#pragma once
// Controls: the base of everything placed on a window. Each control wraps one
// Qt widget at its place and size inside its parent's client area. Controls
// that draw themselves (labels, pictures, panels) paint through a TCanvas into
// an offscreen 32-bit bitmap of their size, which Qt puts on the screen in the
// widget's paint event; the others are Qt's own widgets.
//
// Every event handler that Qt triggers runs through CallGuarded, so that an
// exception never crosses Qt's event dispatch: it reaches the application's
// HandleException instead.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Classes.h"
#include "Graphics.h"

class QWidget;
class QObject;
class TWinControl;
class TPopupMenu;

// The result of a modal show or of a message box.
using TModalResult = int;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                              mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

enum TShiftStateFlag : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = uint8_t;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
// Panels and scroll boxes use bsNone and bsSingle; forms use them all.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;

using TCursor = int;
inline constexpr TCursor crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crHourGlass = -11,
                         crHandPoint = -21;

// WheelDelta is 120 per notch, positive away from the user; MousePos is in
// screen coordinates. Setting Handled stops the platform's own scrolling.
using TMouseWheelEvent = std::function<void(TObject* sender, TShiftState shift, int wheelDelta,
                                            const TPoint& mousePos, bool& handled)>;

// Runs `call`; an exception it raises goes to Application->HandleException
// with `sender`. Every call from a Qt signal or event into handlers goes
// through here.
void CallGuarded(TObject* sender, const std::function<void()>& call);

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    std::string ClassName() const override { return "TControl"; }

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    // Place and size in the parent's client area (a form: on the screen).
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int left) { SetBounds(left, top_, width_, height_); }
    void SetTop(int top) { SetBounds(left_, top, width_, height_); }
    void SetWidth(int width) { SetBounds(left_, top_, width, height_); }
    void SetHeight(int height) { SetBounds(left_, top_, width_, height); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(left_, top_, width_, height_); }
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
    // Only alClient is laid out: the control fills its parent's client area.
    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // Changes to the font take effect at once.
    TFont& Font() { return *font_; }
    const TFont& Font() const { return *font_; }
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // The context menu; a control without one uses its parent's.
    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu) { popupMenu_ = menu; }

    void Invalidate();
    // Paints at once.
    void Repaint();

    // Run the events as a user's click or double-click would.
    virtual void Click();
    virtual void DblClick();

    // A control that draws itself paints into its offscreen image here and
    // returns it (pf32bit, Width x Height); Qt shows that image.
    TBitmap& PaintOffscreen();
    // False while a control that draws itself has nothing at all to draw:
    // it then paints neither its background nor anything else, and what
    // lies beneath it shows.
    virtual bool PaintsSurface() const { return true; }

    // The Qt widget, for the platform itself and for tests.
    QWidget* Widget() const;
    static TControl* FromWidget(const QObject* widget);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TMouseWheelEvent OnMouseWheel;

    // The platform's event plumbing. A wheel turn goes up from the control
    // through its parents until one handles it; true when one did.
    bool DoMouseWheel(TShiftState shift, int wheelDelta, const TPoint& mousePos);
    // Finds the context menu of this control or of the nearest parent that
    // has one and pops it up; false when none has one.
    bool DoContextPopup(const TPoint& screenPos);
    virtual void MouseEnter();
    virtual void MouseLeave();

protected:
    // Derived constructors create their widget and give it here; the control
    // owns it.
    void SetWidget(QWidget* widget);
    // A widget that paints through Paint into the offscreen image.
    QWidget* CreateCanvasWidget();
    // Draws the control; the image already holds the background.
    virtual void Paint(TCanvas& canvas);
    // Fills the image before Paint: the control's colour, or what its parent
    // shows beneath it when the control is transparent.
    virtual void PaintBackground(TCanvas& canvas);
    // Writes the caption in the control's font, centred, over what is drawn.
    void PaintCaptionCentred(TCanvas& canvas);
    virtual bool IsTransparent() const { return false; }
    virtual void BoundsChanged() {}
    virtual void CaptionChanged() { Invalidate(); }
    virtual void FontChanged();
    virtual void ColorChanged();
    // Moves the widget to the control's place (a form overrides this).
    virtual void ApplyBounds();

private:
    friend class TWinControl;
    void FontChangedHandler();
    QWidget* widget_ = nullptr;
    class WidgetGuard;
    std::unique_ptr<WidgetGuard> guard_;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    bool visible_ = true;
    bool enabled_ = true;
    TColor color_ = clBtnFace;
    std::unique_ptr<TFont> font_;
    TCursor cursor_ = crDefault;
    std::string caption_;
    TPopupMenu* popupMenu_ = nullptr;
    std::unique_ptr<TBitmap> offscreen_;
};

// A control that holds other controls.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    std::string ClassName() const override { return "TWinControl"; }

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const;
    // The widget that child controls' widgets live in.
    virtual QWidget* ClientWidget() const;
    // Lays out children aligned alClient; called when the client area or a
    // child changes.
    void Realign();
    bool Focused() const;
    void SetFocus();

protected:
    friend class TControl;
    virtual void InsertControl(TControl* control);
    virtual void RemoveControl(TControl* control);
    virtual void ChildBoundsChanged(TControl* control) { (void)control; }
    void BoundsChanged() override { Realign(); }

private:
    std::vector<TControl*> controls_;
};

// A control without children that draws itself through its canvas.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* owner);
    std::string ClassName() const override { return "TGraphicControl"; }
};

// A control with children that draws itself through its canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner);
    std::string ClassName() const override { return "TCustomControl"; }
};
