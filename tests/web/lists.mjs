// SPDX-License-Identifier: MIT
// Plays the steps of the lists' tables on the page's real lists, as a user's keyboard, mouse
// and input method would, and reads back what the list shows.
import { lacks } from './browser.mjs';

const lists = { root: 0, chord: 1 };
const keys = {
    Backspace: 'Backspace', Delete: 'Delete', Home: 'Home', End: 'End', Return: 'Enter',
    Esc: 'Escape', Down: 'ArrowDown', Up: 'ArrowUp', Right: 'ArrowRight', Left: 'ArrowLeft',
    PgDown: 'PageDown', PgUp: 'PageUp', F4: 'F4', A: 'KeyA', Tab: 'Tab',
};
const modifiers = { Alt: 'Alt', Ctrl: 'Control', Shift: 'Shift' };
// A notch of the wheel as the page counts it in pixels (platform/web/dom.cpp).
const pixelsPerNotch = 48;

// The selector of a list's parts: its field, its arrow, an item of its drop-down list.
export function field(list) {
    return `.combo:nth-of-type(${lists[list] + 1}) .combo-field`;
}
function part(list, what) {
    return `.combo:nth-of-type(${lists[list] + 1}) ${what}`;
}

// From a freshly loaded page: counts each list's changes, and gives the list the focus as Tab
// does from the top of the page, which highlights its text.
export async function startState(page, list) {
    await page.evaluate(() => {
        window.listChanges = [0, 0];
        document.querySelectorAll('.combo-field').forEach((input, i) =>
            input.addEventListener('listchange', () => ++window.listChanges[i]));
    });
    for (let i = 0; i <= lists[list]; ++i)
        await page.keyboard.press('Tab');
}

async function press(page, spelled) {
    const parts = spelled.split('+');
    const key = parts.pop();
    for (const modifier of parts)
        await page.keyboard.down(modifiers[modifier]);
    await page.keyboard.press(keys[key] ?? key);
    for (const modifier of parts.reverse())
        await page.keyboard.up(modifiers[modifier]);
}

// Why this engine cannot play these steps, or undefined where it can.
export function cannotPlay(steps) {
    const needs = { Preedit: 'composition', Commit: 'composition', Paste: 'clipboard' };
    for (const step of steps) {
        const what = needs[/^<([A-Za-z]+):/s.exec(step)?.[1]];
        if (what && lacks(what))
            return lacks(what);
    }
    return undefined;
}

export async function playStep(page, client, list, step) {
    const special = /^<([A-Za-z0-9+]+)(?::(.*))?>$/s.exec(step);
    if (!special) {
        await page.keyboard.type(step);
        return;
    }
    const [, what, argument] = special;
    switch (argument === undefined ? 'key' : what) {
    case 'key':
        if (what === 'FocusOut')
            await page.keyboard.press('Tab');
        else if (what === 'ClickField')
            await page.click(field(list)); /* its middle, after the short texts of the start */
        else if (what === 'Arrow')
            await page.click(part(list, '.combo-arrow'));
        else
            await press(page, what);
        return;
    case 'Click':
        await page.click(part(list, '.combo-arrow'));
        await page.click(part(list, `li[data-index="${argument}"]`));
        return;
    case 'Item':
        await page.click(part(list, `li[data-index="${argument}"]`));
        return;
    case 'Hover':
        await page.hover(part(list, `li[data-index="${argument}"]`));
        return;
    case 'Paste':
        await page.evaluate((text) => navigator.clipboard.writeText(text), argument);
        await press(page, 'Ctrl+V');
        return;
    case 'Preedit':
        await client.send('Input.imeSetComposition',
            { text: argument, selectionStart: argument.length, selectionEnd: argument.length });
        return;
    case 'Commit':
        await client.send('Input.insertText', { text: argument });
        return;
    case 'Wheel': {
        const box = await (await page.$(field(list))).boundingBox();
        await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
        // The table counts 120 a notch upwards, the page pixels downwards.
        await page.mouse.wheel({ deltaY: -Number(argument) * pixelsPerNotch / 120 });
        return;
    }
    default:
        throw new Error(`no such step: ${step}`);
    }
}

// What the list shows: the field's text and highlight, the selected item (the option marked
// selected, -1 for none), the open list's highlight, whether it is open, and the changes.
export async function listState(page, list) {
    return page.evaluate((index) => {
        const box = document.querySelectorAll('.combo')[index];
        const input = box.querySelector('.combo-field');
        const selected = box.querySelector('[role=option][aria-selected=true]');
        const open = input.getAttribute('aria-expanded') === 'true';
        const active = input.getAttribute('aria-activedescendant');
        const marked = active ? document.getElementById(active) : null;
        return {
            text: input.value,
            highlighted: input.value.slice(input.selectionStart, input.selectionEnd),
            itemIndex: selected ? Number(selected.dataset.index) : -1,
            listHighlight: open && marked ? Number(marked.dataset.index) : -1,
            open,
            listVisible: !box.querySelector('[role=listbox]').hidden,
            changes: window.listChanges[index],
        };
    }, lists[list]);
}
