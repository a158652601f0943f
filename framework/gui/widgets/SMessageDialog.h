// A dialog showing a title line, a message of one or more lines and an OK
// button, sized to its text.
#pragma once

#include "framework/data/datastring.h"
#include "framework/gui/widgets/SButton.h"
#include "framework/gui/widgets/SDialog.h"
#include "framework/gui/widgets/SLabel.h"

namespace vorn::gui {

class SMessageDialog : public SDialog {
public:
    using String = data::datastring<32, char>;

    // Builds the hidden dialog with its three children on the current display.
    SMessageDialog();
    ~SMessageDialog() override;

    // The dialog's thread: the OK button's left press closes the dialog.
    void ParseEvent(SEvent* event) override;

    // The dialog's thread. Sets both texts and sizes the dialog to the wider
    // of message and title, then shows it and returns.
    virtual void ShowMessage(char const* message, char const* title);
    // The same without showing.
    virtual void SetMessage(char const* message, char const* title);
    // Sets the texts, sizes the dialog to the message alone and runs the modal loop.
    virtual void ShowModal(char const* message, char const* title);
    using SDialog::ShowModal;

    SLabel<false>* GetTitleLabel() const { return titleLabel; }
    SLabel<false>* GetMessageLabel() const { return messageLabel; }
    SButton<false>* GetButton() const { return okButton; }
    String const& GetMessageText() const { return messageText; }
    String const& GetTitleText() const { return titleText; }
    context::SDrawFont* GetMessageFont() const { return messageFont; }

private:
    struct Colours;
    void MakeChildren(Colours const& c);
    SLabel<false>* MakeLabel(char const* suffix, int y, int height, int text, context::SDrawFont* font,
                             Colours const& c);
    String ChildName(char const* suffix) const;
    void SetTitle(char const* title);
    // Sizes and places the children for a message block w x h and a content
    // width m, and the dialog around them.
    void LayOut(int m, int h);
    void Resize(SControl* control, int width, int height);

    SLabel<false>* titleLabel = nullptr;
    SLabel<false>* messageLabel = nullptr;
    SButton<false>* okButton = nullptr;
    String messageText;
    String titleText;
    context::SDrawFont* messageFont = nullptr;
};

}  // namespace vorn::gui
