// SPDX-License-Identifier: MIT
#pragma once

// The web side of the platform's classes: each control is an element of the page. Only the
// web backend includes this.

#include "dom.h"
#include "platform/application.h"
#include "platform/controls.h"

class TControlPeer : public TEventTarget {
public:
    // The control's outer element, on the form, and the one that takes the focus and carries
    // its name.
    TControlPeer(TForm& form, std::string_view tag, std::string_view className);
    ~TControlPeer() override;
    TControlPeer(const TControlPeer&) = delete;
    TControlPeer& operator=(const TControlPeer&) = delete;

    bool Event(TDomEvent, int) override { return false; }
    // Shows the control at its bounds.
    void Place(TForm& form);
    // What a screen reader is told of the control.
    virtual void SetAccessibleName(std::string_view name);
    virtual void SetAccessibleDescription(std::string_view description);

    // The form has been laid out anew: `scale` CSS pixels to a design pixel, the picture at
    // `pictureScale` device pixels to one, and whether the screen is touched rather than pointed
    // at.
    virtual void LaidOut(double /*scale*/, double /*pictureScale*/, bool /*touch*/) {}

    int Element;
    int FocusElement;
    int Left = 0, Top = 0, Width = 0, Height = 0; // the design's
    bool Target = false;                          // something a finger must be able to hit

private:
    int Description = -1; // the element whose text describes the control
};

class TFormPeer {
public:
    TFormPeer();
    ~TFormPeer();
    TFormPeer(const TFormPeer&) = delete;
    TFormPeer& operator=(const TFormPeer&) = delete;

    // Sizes the form and places its controls for the screen it is on now.
    void LayOut(TForm& form);

    int Element; // the page's main landmark
    int Heading; // its heading, heard, not seen
    int DesignWidth = 0, DesignHeight = 0;
    bool Shown = false;
    bool Watching = false; // for changes of the screen
};

class TApplicationPeer {};

// The image control's picture on its canvas; called once the handler that drew it returns.
void PaintPicture(int canvas, const TPicture& picture);
