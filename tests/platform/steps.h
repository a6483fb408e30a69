// SPDX-License-Identifier: MIT
#pragma once

// The steps of the lists' tables (keystroke_cases.h), read once for every program that plays
// them: a step is plain text to type, or one of the "<...>" forms keystroke_cases.h lists.

#include <charconv>
#include <string>
#include <string_view>

struct TStep {
    enum class TKind {
        Type,       // Text, each character typed as a key press
        Key,        // Text: a key as QKeySequence spells it, "Alt+Down"
        FocusOut,   // Tab to the next control
        ClickField, // a click into the field, after its text
        Arrow,      // a click on the list's arrow
        Click,      // Number: open the list with the mouse on its arrow and click that item
        Item,       // Number: click that item of the open list
        Hover,      // Number: move the mouse over that item of the open list
        Paste,      // Text on the clipboard, then Ctrl+V
        Preedit,    // Text composed by an input method ("" ends the composition unchanged)
        Commit,     // Text committed by an input method
        Wheel,      // Number: the wheel turned by that much (120 a notch, negative downwards)
        Unknown,    // no step of the tables: a fault of the table's
    };

    TKind Kind = TKind::Unknown;
    std::string Text;
    int Number = 0;
};

inline TStep ParseStep(std::string_view step) {
    using TKind = TStep::TKind;
    if (step.size() < 3 || step.front() != '<' || step.back() != '>')
        return {TKind::Type, std::string(step), 0};
    const std::string_view inner = step.substr(1, step.size() - 2);
    const std::size_t colon = inner.find(':');
    if (colon == std::string_view::npos) {
        if (inner == "FocusOut")
            return {TKind::FocusOut, {}, 0};
        if (inner == "ClickField")
            return {TKind::ClickField, {}, 0};
        if (inner == "Arrow")
            return {TKind::Arrow, {}, 0};
        return {TKind::Key, std::string(inner), 0};
    }
    const std::string_view name = inner.substr(0, colon);
    const std::string_view value = inner.substr(colon + 1);
    static constexpr std::pair<std::string_view, TKind> texts[] = {
        {"Paste", TKind::Paste}, {"Preedit", TKind::Preedit}, {"Commit", TKind::Commit}};
    for (const auto& [spelled, kind] : texts)
        if (name == spelled)
            return {kind, std::string(value), 0};
    static constexpr std::pair<std::string_view, TKind> numbers[] = {{"Click", TKind::Click},
                                                                     {"Item", TKind::Item},
                                                                     {"Hover", TKind::Hover},
                                                                     {"Wheel", TKind::Wheel}};
    for (const auto& [spelled, kind] : numbers) {
        if (name != spelled)
            continue;
        int number = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size())
            return {};
        return {kind, {}, number};
    }
    return {};
}
