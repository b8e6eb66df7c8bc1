#pragma once
// Standard controls: the label (drawn through its canvas) and Qt's own edit,
// list, memo, combo box and button.

#include <memory>
#include <string>

#include "Controls.h"

class QListWidget;
class QComboBox;
class QPlainTextEdit;
class QLineEdit;

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);
    std::string ClassName() const override { return "TLabel"; }

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout layout);
    // A transparent label shows what lies beneath it instead of its colour.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparent);
    // On by default: the label takes the size of its caption in its font.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

protected:
    void Paint(TCanvas& canvas) override;
    bool IsTransparent() const override { return transparent_; }
    void CaptionChanged() override;
    void FontChanged() override;

private:
    void AdjustSize();
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    bool transparent_ = false;
    bool autoSize_ = true;
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);
    std::string ClassName() const override { return "TEdit"; }
    std::string Text() const;
    void SetText(const std::string& text);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);

    TNotifyEvent OnChange;

private:
    QLineEdit* edit_;
};

// Lines of a Qt list, combo box or memo, read and written in place.
class TWidgetStrings;

class TListBox : public TWinControl {
public:
    explicit TListBox(TComponent* owner);
    ~TListBox() override;
    std::string ClassName() const override { return "TListBox"; }

    TStrings& Items();
    int Count() const;
    // -1 when nothing is selected; setting it runs no event.
    int ItemIndex() const;
    void SetItemIndex(int index);
    QListWidget* ListWidget() const { return list_; }

protected:
    // A selection made by the user runs OnClick.
    virtual void SelectionChanged();

private:
    QListWidget* list_;
    std::unique_ptr<TWidgetStrings> items_;
    bool settingIndex_ = false;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;
    std::string ClassName() const override { return "TMemo"; }

    TStrings& Lines();
    TScrollStyle ScrollBars() const { return scrollBars_; }
    void SetScrollBars(TScrollStyle style);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool wrap);

private:
    QPlainTextEdit* memo_;
    std::unique_ptr<TWidgetStrings> lines_;
    TScrollStyle scrollBars_ = ssNone;
    bool wordWrap_ = true;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;
    std::string ClassName() const override { return "TComboBox"; }

    // csDropDown (the default): free text plus a list.
    TComboBoxStyle Style() const { return style_; }
    void SetStyle(TComboBoxStyle style);
    TStrings& Items();
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::string Text() const;
    void SetText(const std::string& text);
    QComboBox* ComboWidget() const { return combo_; }

    // The user changed the text or picked an item.
    TNotifyEvent OnChange;

private:
    QComboBox* combo_;
    std::unique_ptr<TWidgetStrings> items_;
    TComboBoxStyle style_ = csDropDown;
    bool updating_ = false;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);
    std::string ClassName() const override { return "TButton"; }

protected:
    void CaptionChanged() override;
};
