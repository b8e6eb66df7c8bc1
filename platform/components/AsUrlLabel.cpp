// The link label.

#include "AsUrlLabel.h"

#include "ShellApi.h"

// Swaps the label's look on mouse entry and restores it on leaving. A non-null saved_ holds the
// old look and also marks the hover state, so a repeated enter cannot save the hover look as the
// original, and a leave without an enter restores nothing.
struct TAsUrlLabel::SavedLook {
    std::string caption;
    TFont font;
    TColor color;
    TAlignment alignment;
    TTextLayout layout;
};

TAsUrlLabel::TAsUrlLabel(TComponent* owner) : TLabel(owner), hoverFont_(std::make_unique<TFont>()) {}

// Defaulted here because destroying saved_ needs the complete SavedLook, which the header only
// declares.
TAsUrlLabel::~TAsUrlLabel() = default;

void TAsUrlLabel::MouseEnter() {
    if (saved_ == nullptr) {
        saved_ = std::make_unique<SavedLook>();
        saved_->caption = Caption();
        saved_->font.Assign(&Font());
        saved_->color = Color();
        saved_->alignment = Alignment();
        saved_->layout = Layout();
        SetCaption(hoverCaption_);
        Font().Assign(hoverFont_.get());
        SetColor(hoverColor_);
        SetAlignment(hoverAlignment_);
        SetLayout(hoverLayout_);
    }
    TLabel::MouseEnter();
}

void TAsUrlLabel::MouseLeave() {
    if (saved_ != nullptr) {
        // Taking saved_ first makes Hovered() false before the setters run.
        std::unique_ptr<SavedLook> saved = std::move(saved_);
        SetCaption(saved->caption);
        Font().Assign(&saved->font);
        SetColor(saved->color);
        SetAlignment(saved->alignment);
        SetLayout(saved->layout);
    }
    TLabel::MouseLeave();
}

void TAsUrlLabel::Click() {
    TLabel::Click();
    // url_ is read after the inherited click, so a handler that changes Url decides what opens.
    ShellExecuteA(GetDesktopWindow(), "Open", Trim(url_).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
