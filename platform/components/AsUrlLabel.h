#pragma once
// A link label. When the mouse enters, it remembers its caption, font,
// colour, alignment and layout and takes the hover ones; when it leaves, it
// takes back exactly what it remembered. A click runs OnClick first, then
// opens Url, trimmed of blanks, through the shell with the verb "Open".

#include <memory>
#include <string>

#include "StdCtrls.h"

class TAsUrlLabel : public TLabel {
public:
    explicit TAsUrlLabel(TComponent* owner);
    ~TAsUrlLabel() override;
    std::string ClassName() const override { return "TAsUrlLabel"; }

    const std::string& Url() const { return url_; }
    void SetUrl(const std::string& url) { url_ = url; }
    const std::string& HoverCaption() const { return hoverCaption_; }
    void SetHoverCaption(const std::string& caption) { hoverCaption_ = caption; }
    TFont& HoverFont() { return *hoverFont_; }
    TColor HoverColor() const { return hoverColor_; }
    void SetHoverColor(TColor color) { hoverColor_ = color; }
    TAlignment HoverAlignment() const { return hoverAlignment_; }
    void SetHoverAlignment(TAlignment alignment) { hoverAlignment_ = alignment; }
    TTextLayout HoverLayout() const { return hoverLayout_; }
    void SetHoverLayout(TTextLayout layout) { hoverLayout_ = layout; }
    bool Hovered() const { return saved_ != nullptr; }

    void Click() override;
    void MouseEnter() override;
    void MouseLeave() override;

private:
    struct SavedLook;
    std::string url_;
    std::string hoverCaption_;
    std::unique_ptr<TFont> hoverFont_;
    TColor hoverColor_ = clBtnFace;
    TAlignment hoverAlignment_ = taLeftJustify;
    TTextLayout hoverLayout_ = tlTop;
    std::unique_ptr<SavedLook> saved_;
};
