// SPDX-License-Identifier: MIT
#include "peers.h"
#include "platform/scaled_layout.h"

#include <algorithm>
#include <emscripten.h>

namespace {

// The page's own font, made from IPA P Gothic without its hinting, which its style sheet
// carries: it takes IPAPGothic's place, so that a desktop's fonts of the design come first and
// the page's font before a local copy of IPA P Gothic, which WebKitGTK may hint into blobs.
constexpr std::string_view PageFont = HARMODEX_PAGE_FONT;
constexpr std::string_view PageFontStandsFor = "IPAPGothic";

// The families the page asks for after the window's own: Japanese fonts of macOS, iOS,
// Windows and Android, then whatever sans-serif the browser has.
constexpr std::string_view PageFallbacks[] = {
    "Hiragino Kaku Gothic ProN", "Hiragino Sans", "Yu Gothic", "Noto Sans JP", "Noto Sans CJK JP",
};

std::string CssFamilies(const std::vector<std::string>& families) {
    std::vector<std::string> all(families);
    all.emplace(std::find(all.begin(), all.end(), PageFontStandsFor), PageFont);
    for (std::string_view fallback : PageFallbacks)
        if (std::find(all.begin(), all.end(), fallback) == all.end())
            all.emplace_back(fallback);
    std::string css;
    for (const std::string& family : all) {
        std::string quoted;
        for (char c : family) {
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        css += '"' + quoted + "\", ";
    }
    return css + "sans-serif";
}

// Copies the picture's 0xFFRRGGBB words, which lie in memory as B, G, R, A, into the canvas,
// which takes R, G, B, A. The module's memory may have grown since the picture was made, so
// its buffer is taken afresh.
EM_JS(void, PaintCanvasJs, (int canvas, const void* pixels, int width, int height), {
    const node = Module.harmodexNodes[canvas];
    if (!node)
        return;
    if (node.width != width)
        node.width = width;
    if (node.height != height)
        node.height = height;
    const context = node.getContext("2d");
    const image = context.createImageData(width, height);
    const from = new Uint8Array(HEAPU8.buffer, pixels, width * height * 4);
    const to = image.data;
    for (let i = 0; i < to.length; i += 4) {
        to[i] = from[i + 2];
        to[i + 1] = from[i + 1];
        to[i + 2] = from[i];
        to[i + 3] = 255;
    }
    context.putImageData(image, 0, 0);
});

// Asks for a paint once the running handler has returned and before the page is next drawn.
EM_JS(void, SchedulePaintJs, (void* image), {
    Module.harmodexPaints = Module.harmodexPaints || new Set();
    if (Module.harmodexPaints.has(image))
        return;
    Module.harmodexPaints.add(image);
    queueMicrotask(function() {
        if (Module.harmodexPaints.delete(image))
            Module._HarmodexPaintImage(image);
    });
});

EM_JS(void, ForgetPaintJs, (void* image), {
    if (Module.harmodexPaints)
        Module.harmodexPaints.delete(image);
});

// Tells the live region the element's name and description once the running handler has set
// them both.
EM_JS(void, AnnounceJs, (int element, int status), {
    const node = Module.harmodexNodes[element];
    if (node.harmodexAnnouncing)
        return;
    node.harmodexAnnouncing = true;
    queueMicrotask(function() {
        node.harmodexAnnouncing = false;
        const region = Module.harmodexNodes[status];
        const described = document.getElementById(node.getAttribute("aria-describedby") || "");
        const parts = [ node.getAttribute("aria-label"), described && described.textContent ];
        if (region)
            region.textContent = parts.filter(Boolean).join("：");
    });
});

// A press whose notes wait for the synthesizer (the first, while the sound set is still on its
// way) keeps the button looking pressed and busy until they sound, or cannot.
EM_JS(void, ShowSoundComingJs, (int element), {
    const node = Module.harmodexNodes[element];
    const coming = globalThis.HarmodexSound && HarmodexSound.Waiting && HarmodexSound.Waiting();
    if (!node || !coming)
        return;
    node.setAttribute("aria-busy", "true");
    coming.finally(function() { node.removeAttribute("aria-busy"); });
});

// Enter on a button presses nothing on the desktop: no button is a default one. Space does.
class TButtonPeer : public TControlPeer {
public:
    TButtonPeer(TForm& form, TButton& owner)
        : TControlPeer(form, "button", "button"), Owner(owner) {
        Dom::SetAttribute(Element, "type", "button");
        Dom::Listen(Element, *this);
        Target = true;
    }

    bool Event(TDomEvent kind, int value) override {
        if (kind == TDomEvent::KeyDown)
            return (value & ~KeyModifiers) == KeyEnter;
        if (kind == TDomEvent::Click) {
            RunHandler(Owner.OnClick, &Owner);
            ShowSoundComingJs(Element);
        }
        return false;
    }

private:
    TButton& Owner;
};

// A canvas of the picture's device size, shown at the control's size in CSS pixels.
// The picture is never focused, so a screen reader would not hear it change: what it says of
// itself is also told through a polite live region, once per change of the two.
class TImagePeer : public TControlPeer {
public:
    explicit TImagePeer(TForm& form)
        : TControlPeer(form, "canvas", "image"), Status(Dom::Create("div")) {
        Dom::SetAttribute(Element, "role", "img");
        Dom::SetAttribute(Status, "role", "status");
        Dom::SetAttribute(Status, "class", "announcement");
    }

    void LaidOut(double, double pictureScale, bool) override {
        // Inside the form, so that it lies in the page's landmark.
        if (!StatusPlaced) {
            Dom::Append(Form, Status);
            StatusPlaced = true;
        }
        Scale = pictureScale;
    }
    ~TImagePeer() override { Dom::Remove(Status); }

    void SetAccessibleName(std::string_view name) override {
        TControlPeer::SetAccessibleName(name);
        AnnounceJs(Element, Status);
    }
    void SetAccessibleDescription(std::string_view description) override {
        TControlPeer::SetAccessibleDescription(description);
        AnnounceJs(Element, Status);
    }

    int Form = Dom::Body;
    // The device pixels of the picture to a design pixel, and the calls that drew it, to draw
    // it again when that changes.
    double Scale = Dom::PixelRatio();
    std::vector<TCanvasStep> Kept;

private:
    int Status;
    bool StatusPlaced = false;
};

// What the page's body can hold, in CSS pixels, its margins left out.
EM_JS(double, AvailableWidthJs, (), {
    const body = getComputedStyle(document.body);
    return document.documentElement.clientWidth - parseFloat(body.marginLeft) -
           parseFloat(body.marginRight);
});

EM_JS(int, TouchScreenJs, (), { return matchMedia("(pointer: coarse)").matches ? 1 : 0; });

// Lays the form out again when the window's size changes, its pixel ratio (a zoom, another
// screen: a resolution query matches one ratio only, so it is asked anew after each change) or
// the kind of pointer.
EM_JS(void, WatchScreenJs, (void* form), {
    const again = function() {
        Module._HarmodexLayOut(form);
    };
    addEventListener("resize", again);
    matchMedia("(pointer: coarse)").addEventListener("change", again);
    const watchRatio = function() {
        matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)")
            .addEventListener("change",
                              function() {
                                  watchRatio();
                                  again();
                              },
                              {once : true});
    };
    watchRatio();
});

// A finger needs at least this many CSS pixels of height to hit a control.
constexpr double TouchHeight = 44;

} // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void HarmodexLayOut(TForm* form) {
    try {
        form->Peer().LayOut(*form);
    } catch (...) {
        if (Application)
            Application->HandleException(std::current_exception());
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void HarmodexPaintImage(TImage* image) {
    PaintPicture(image->Peer().Element, image->Picture());
}

void PaintPicture(int canvas, const TPicture& picture) {
    if (!picture.Empty())
        PaintCanvasJs(canvas, picture.Pixels.data(), picture.Width, picture.Height);
}

TControlPeer::TControlPeer(TForm& form, std::string_view tag, std::string_view className)
    : Element(Dom::Create(tag)), FocusElement(Element) {
    Dom::SetAttribute(Element, "class", className);
    Dom::Append(form.Peer().Element, Element);
}

TControlPeer::~TControlPeer() {
    if (Description >= 0)
        Dom::Remove(Description);
    Dom::Remove(Element);
}

void TControlPeer::Place(TForm& form) {
    Dom::SetStyle(Element, "left", Dom::Pixels(Left));
    Dom::SetStyle(Element, "top", Dom::Pixels(Top));
    Dom::SetStyle(Element, "width", Dom::Pixels(Width));
    Dom::SetStyle(Element, "height", Dom::Pixels(Height));
    if (form.Peer().Shown)
        form.Peer().LayOut(form);
}

void TControlPeer::SetAccessibleName(std::string_view name) {
    Dom::SetAttribute(FocusElement, "aria-label", name);
}

void TControlPeer::SetAccessibleDescription(std::string_view description) {
    // A hidden element's text, which the browser reads as the description.
    if (Description < 0) {
        Description = Dom::Create("span");
        Dom::SetAttribute(Description, "hidden", "hidden");
        Dom::SetAttribute(Description, "id", "description-" + std::to_string(Description));
        Dom::Append(Dom::Body, Description);
        Dom::SetAttribute(FocusElement, "aria-describedby",
                          "description-" + std::to_string(Description));
    }
    Dom::SetText(Description, description);
}

TFormPeer::TFormPeer() : Element(Dom::Create("main")), Heading(Dom::Create("h1")) {
    Dom::SetAttribute(Element, "class", "form");
    Dom::SetAttribute(Element, "hidden", "hidden");
    Dom::SetAttribute(Heading, "class", "announcement");
    Dom::Append(Element, Heading);
    Dom::Append(Dom::Body, Element);
}

void TFormPeer::LayOut(TForm& form) {
    // Where a finger points, the design grows to fill the width in whole device pixels to its
    // pixel, and a finger can hit every control; a mouse gets the design's own size.
    const bool touch = TouchScreenJs() != 0;
    const double ratio = Dom::PixelRatio();
    double pictureScale = ratio;
    double scale = 1;
    if (touch) {
        const int whole = WholeScale(AvailableWidthJs(), ratio, DesignWidth);
        pictureScale = whole;
        scale = whole / ratio;
    }
    std::vector<TDesignBox> design;
    for (const TControl* control : form.Controls()) {
        const TControlPeer& peer = control->Peer();
        design.push_back({{peer.Left, peer.Top, peer.Width, peer.Height}, peer.Target});
    }
    const std::vector<TBox> boxes =
        ScaledLayout(design, DesignWidth, DesignHeight, scale, touch ? TouchHeight : 0);
    auto place = [](int element, const TBox& box, bool position) {
        if (position) {
            Dom::SetStyle(element, "left", Dom::Pixels(box.Left));
            Dom::SetStyle(element, "top", Dom::Pixels(box.Top));
        }
        Dom::SetStyle(element, "width", Dom::Pixels(box.Width));
        Dom::SetStyle(element, "height", Dom::Pixels(box.Height));
    };
    place(Element, boxes.back(), false);
    Dom::SetStyle(Element, "--scale", std::to_string(scale));
    for (std::size_t i = 0; i < form.Controls().size(); ++i) {
        TControl& control = *form.Controls()[i];
        TControlPeer& peer = control.Peer();
        place(peer.Element, boxes[i], true);
        if (auto* image = dynamic_cast<TImagePeer*>(&peer)) {
            image->Form = Element;
            const bool redraw = image->Scale != pictureScale;
            image->LaidOut(scale, pictureScale, touch);
            // Drawn again at the new scale, from the calls that drew it.
            if (redraw && !static_cast<TImage&>(control).Picture().Empty())
                static_cast<TImage&>(control).Canvas();
        } else {
            peer.LaidOut(scale, pictureScale, touch);
        }
    }
    if (!Watching) {
        Watching = true;
        WatchScreenJs(&form);
    }
}

TFormPeer::~TFormPeer() {
    Dom::Remove(Element);
}

void TControl::SetTabOrder(int order) {
    Order = order;
    // Tab walks the page in the order of its elements: the controls with a tab order go last,
    // in that order; screen readers read them so too.
    for (TControl* control : Form.TabChain())
        Dom::Append(Form.Peer().Element, control->Peer().Element);
}

bool TControl::Focused() const {
    return Dom::HasFocus(PeerObject->Element);
}

void TControl::SetAccessibleName(std::string_view name) {
    NameText = name;
    PeerObject->SetAccessibleName(name);
}

void TControl::SetAccessibleDescription(std::string_view description) {
    DescriptionText = description;
    PeerObject->SetAccessibleDescription(description);
}

TForm::TForm() : PeerObject(std::make_unique<TFormPeer>()) {}

void TForm::SetCaption(std::string_view caption) {
    Dom::SetDocumentTitle(caption);
    Dom::SetText(PeerObject->Heading, caption);
}

// The page places the form; a web page has no position on the screen of its own.
void TForm::SetPosition(int, int) {}

void TForm::SetClientSize(int width, int height) {
    PeerObject->DesignWidth = width;
    PeerObject->DesignHeight = height;
    Dom::SetStyle(PeerObject->Element, "width", Dom::Pixels(width));
    Dom::SetStyle(PeerObject->Element, "height", Dom::Pixels(height));
    if (PeerObject->Shown)
        PeerObject->LayOut(*this);
}

void TForm::SetFont(const TFont& font) {
    // On the page's root, so that the message boxes take it too.
    const int root = Dom::Body;
    Dom::SetStyle(root, "--form-font-family", CssFamilies(font.Families));
    Dom::SetStyle(root, "--form-font-size", Dom::Pixels(font.PixelHeight));
}

void TForm::Show() {
    PeerObject->Shown = true;
    PeerObject->LayOut(*this);
    Dom::SetAttribute(PeerObject->Element, "hidden", "");
}

void TForm::Hide() {
    PeerObject->Shown = false;
    Dom::SetAttribute(PeerObject->Element, "hidden", "hidden");
}

bool TForm::Visible() const {
    return PeerObject->Shown;
}

// A page cannot close its own tab; closing the form hides it.
void TForm::Close() {
    Hide();
}

TImage::TImage(TForm& owner) : TControl(owner, std::make_unique<TImagePeer>(owner)) {}

TImage::~TImage() {
    ForgetPaintJs(this);
}

TCanvas& TImage::Canvas() {
    auto& peer = static_cast<TImagePeer&>(Peer());
    if (Image.Empty()) {
        Image = TPicture(Width(), Height(), peer.Scale);
        Painter = std::make_unique<TCanvas>(Image);
        Painter->Kept = &peer.Kept;
    } else if (Image.Scale != peer.Scale && Painter->Kept) {
        // The same calls on a picture of the new scale, as the desktop draws at that density.
        const std::vector<TCanvasStep> steps = std::move(peer.Kept);
        const TPen pen = Painter->Pen;
        const TBrush brush = Painter->Brush;
        Image = TPicture(Width(), Height(), peer.Scale);
        peer.Kept.clear();
        Painter->Draw(steps);
        Painter->Pen = pen;
        Painter->Brush = brush;
    }
    SchedulePaintJs(this);
    return *Painter;
}

TButton::TButton(TForm& owner) : TControl(owner, std::make_unique<TButtonPeer>(owner, *this)) {}

void TButton::SetCaption(std::string_view caption) {
    Dom::SetText(Peer().Element, caption);
}
