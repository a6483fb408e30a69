// SPDX-License-Identifier: MIT
#pragma once

#include "platform/canvas.h"
#include "platform/events.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The controls of a window, in the manner of a VCL-like class library. Texts are UTF-8;
// positions and sizes are pixels at 96 pixels per inch, which the desktop scales to its own
// density. Each desktop's backend gives these classes their working: the classes say what a
// control does, the backend how the desktop does it.

class TForm;
class TListDriver;

// The backend's side of a control or window.
class TControlPeer;
class TFormPeer;

// The window's font: the first installed of the families, a character height in pixels. The
// charset tells a backend whose font lookup goes by it which script the texts are in.
enum class TFontCharset { Default, ShiftJis };

struct TFont {
    std::vector<std::string> Families;
    int PixelHeight = 12;
    TFontCharset Charset = TFontCharset::Default;
};

// Something placed on a form. The form owns its controls and frees them with itself.
class TControl : public TObject {
public:
    ~TControl() override;

    void SetBounds(int left, int top, int width, int height);
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;

    // Tab and Shift+Tab walk a form's focusable controls in ascending tab order.
    void SetTabOrder(int order);
    int TabOrder() const { return Order; }

    bool Focused() const;

    // What a screen reader calls the control, and what more it says about it. Each change is
    // passed on to the screen reader at once, so that a control whose content changes is heard.
    void SetAccessibleName(std::string_view name);
    void SetAccessibleDescription(std::string_view description);
    const std::string& AccessibleName() const { return NameText; }
    const std::string& AccessibleDescription() const { return DescriptionText; }

    TForm& Owner() const { return Form; }
    TControlPeer& Peer() const { return *PeerObject; }

protected:
    TControl(TForm& owner, std::unique_ptr<TControlPeer> peer);

private:
    TForm& Form;
    std::unique_ptr<TControlPeer> PeerObject;
    int Order = -1;
    std::string NameText;
    std::string DescriptionText;
};

// A top-level window. The application object runs its OnCreate once the window and its
// controls exist, before it is shown, and its OnDestroy when it is hidden for good, before it
// is freed. Its size is its client area; it sizes itself to that and cannot be resized. Screen
// readers know it as a frame named by its caption.
class TForm : public TObject {
public:
    TForm();
    ~TForm() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    void SetCaption(std::string_view caption);
    // Position of the window's outer top left on the screen, and the client area's size. The
    // window opens there wherever it fits wholly on the screen, else just inside the screen's
    // available area (OnScreenPosition).
    void SetPosition(int left, int top);
    void SetClientSize(int width, int height);
    // The font of the window and of all its controls, and of the menus and message boxes the
    // program shows.
    void SetFont(const TFont& font);

    void Show();
    void Hide();
    bool Visible() const;
    // Closes the window as its close button does; closing the main form ends the event loop.
    void Close();

    // Runs OnCreate; the application object calls it once the form is built.
    void Create();
    // Runs OnDestroy, once.
    void Destroy();

    // Creates a control on the form, which owns it from then on.
    template <class Control> Control* Add() {
        auto control = std::make_unique<Control>(*this);
        Control* added = control.get();
        Owned.push_back(std::move(control));
        return added;
    }

    // The form's controls in the order they were created.
    const std::vector<TControl*>& Controls() const { return Placed; }
    // The controls that have a tab order, in the order Tab walks them.
    std::vector<TControl*> TabChain() const;

    TFormPeer& Peer() const { return *PeerObject; }

private:
    friend class TControl;
    // Declared first, freed last: the controls go before their window.
    std::unique_ptr<TFormPeer> PeerObject;
    std::vector<TControl*> Placed;
    std::vector<std::unique_ptr<TControl>> Owned;
    bool Destroyed = false;
};

// Shows a picture 1:1 and offers a canvas on it. The picture comes into being on the first
// use of the canvas, as large as the control, at the screen's pixel density.
class TImage : public TControl {
public:
    explicit TImage(TForm& owner);
    ~TImage() override;

    // Drawing marks the picture as changed; it is shown at the next repaint.
    TCanvas& Canvas();
    const TPicture& Picture() const { return Image; }

private:
    TPicture Image;
    std::unique_ptr<TCanvas> Painter;
};

// An editable drop-down list that completes typing from its items and never adds items of its
// own. Every change the user makes is reported through one OnChange event, after which
// ItemIndex tells the selected item, -1 when the text selects none.
class TComboBox : public TControl {
public:
    explicit TComboBox(TForm& owner);

    // Raised when the user picks an item from the list or with the arrow keys, when typing
    // completes to an item other than the selected one, when the user edits the text, and on
    // every Backspace in a field that holds text.
    TNotifyEvent OnChange;

    // Setting up; none of these raises OnChange. SetItems leaves no item selected and the text
    // empty; SetItemIndex shows the item's text, or keeps the text for -1; SetText keeps the
    // selection.
    void SetItems(std::span<const std::string_view> items);
    void SetItemIndex(int index);
    void SetText(std::string_view text);

    int ItemIndex() const;
    std::string Text() const;

    // The backend's list, which does all of the above (platform/list_driver.h).
    TListDriver& Driver() const { return *List; }

private:
    TListDriver* List = nullptr;
};

// A push button that is never a default or cancel button, so Enter and Esc do not press it.
class TButton : public TControl {
public:
    explicit TButton(TForm& owner);

    TNotifyEvent OnClick;

    void SetCaption(std::string_view caption);
};
