// The keyboard as a desktop user expects it: Tab and Shift+Tab walk the focusable controls
// with a visible mark, Space and Enter press the focused button, and the edit box places its
// caret, selects, copies, cuts, pastes and shows what an input method composes.
#include <gtest/gtest.h>

#include <functional>

#include "KitTestWorld.h"
#include "kit/Edit.h"
#include "kit/PaintManager.h"

namespace {

using Keys = std::function<void(kit::Automation&)>;

// Copies the bytes of the whole composed frame, stride times height, so a frame taken earlier can
// still be compared after later composes.
std::vector<unsigned char> FramePixels(kit::Desktop& desktop) {
    cairo_surface_t* frame = desktop.Compose();
    const unsigned char* data = cairo_image_surface_get_data(frame);
    return {data,
            data + cairo_image_surface_get_stride(frame) * cairo_image_surface_get_height(frame)};
}

// Null until something takes the focus, which is why the walk below asserts non-null before
// reading the name.
kit::Control* Focused(RecordingWindow& window) {
    return window.GetPaintManager().GetFocus();
}

TEST(KitKeyboard, TabWalksTheControlsAndSpaceOrEnterPressesTheFocusedOne) {
    KitTestWorld world;
    kit::Automation& ui = world.automation;
    RecordingWindow dialog(u"quit_confirm_dlg.xml");
    ASSERT_TRUE(dialog.Open());
    // From no focus, the first Tab lands on closebtn, and each further Tab moves one step along
    // this list.
    const std::u16string order[] = {u"closebtn", u"okbtn", u"cancelbtn"};
    for (const std::u16string& name : order) {
        ui.PressKey(VK_TAB);
        ASSERT_NE(Focused(dialog), nullptr);
        EXPECT_EQ(Focused(dialog)->GetName(), name);
    }
    EXPECT_TRUE(dialog.GetPaintManager().IsFocusMarked());
    ui.PressKey(VK_TAB);  // wraps around
    EXPECT_EQ(Focused(dialog)->GetName(), u"closebtn");
    // Shift+Tab from closebtn steps backwards past the start, to the last control of the walk.
    ui.PressKey(VK_TAB, kModShift);
    EXPECT_EQ(Focused(dialog)->GetName(), u"cancelbtn");

    // The mark is drawn, and a click elsewhere ends it.
    std::vector<unsigned char> marked = FramePixels(world.desktop);
    // The click ends the mark, so the next frame differs from the one drawn with it.
    ui.ClickAt({0, 199});
    EXPECT_FALSE(dialog.GetPaintManager().IsFocusMarked());
    EXPECT_NE(FramePixels(world.desktop), marked);

    // Clearing first keeps earlier notifications out of the comparison, so only the two key
    // presses below are counted.
    dialog.notifications.clear();
    ui.PressKey(VK_TAB);  // from a control outside the walk: the first one again
    // Space presses closebtn, then Tab moves on to okbtn and Enter presses it, giving exactly two
    // clicks.
    ui.PressKey(VK_SPACE);
    ui.PressKey(VK_TAB);
    ui.PressKey(VK_RETURN);
    EXPECT_EQ(dialog.notifications,
              (std::vector<Notification>{{u"click", u"closebtn"}, {u"click", u"okbtn"}}));
}

TEST(KitKeyboard, CheckBoxTicksWithSpace) {
    KitTestWorld world;
    kit::Automation& ui = world.automation;
    RecordingWindow main(u"quillohelper.xml");
    ASSERT_TRUE(main.Open());
    // The list page is shown so the check box is on the visible page.
    ui.FindAs<kit::Control>(u"main_device_page")->SetVisible(true);
    ui.FindAs<kit::Control>(u"no_device_page")->SetVisible(false);
    // At most 50 Tabs, so a check box that is never reached fails at the assert below rather than
    // looping forever; the null test comes before reading the name.
    for (int i = 0;
         i < 50 && (Focused(main) == nullptr || Focused(main)->GetName() != u"AllItemCheckbox");
         ++i) {
        ui.PressKey(VK_TAB);
    }
    ASSERT_EQ(Focused(main)->GetName(), u"AllItemCheckbox");
    ui.PressKey(VK_SPACE);
    EXPECT_TRUE(ui.IsChecked(u"AllItemCheckbox"));
    ui.PressKey(VK_SPACE);
    EXPECT_FALSE(ui.IsChecked(u"AllItemCheckbox"));
}

// The main window with "abcdef" typed into its focused search box.
struct SearchEditWorld : KitTestWorld {
    // Each world starts from "abcdef" with the caret after the f, since the typing ends there.
    SearchEditWorld() {
        EXPECT_TRUE(main.Open());
        EXPECT_TRUE(automation.Focus(u"SearchEdit"));
        automation.Type(u"abcdef");
        edit = automation.FindAs<kit::Edit>(u"SearchEdit");
    }
    RecordingWindow main{u"quillohelper.xml"};
    kit::Edit* edit = nullptr;
};

struct EditCase {
    const char* what;
    Keys keys;
    std::u16string text;
    std::u16string selected;
    std::u16string clipboard;
};

TEST(KitKeyboard, EditBoxEditsLikeADesktopField) {
    // Case 1: Left puts the caret between e and f, so Shift+Home selects "abcde". Case 3: the cut
    // "ab" leaves "cdef", then End and paste give "cdefab".
    const EditCase cases[] = {
        {"Shift+Home selects back to the start, Ctrl+C copies",
         [](kit::Automation& ui) {
             ui.PressKey(VK_LEFT);
             ui.PressKey(VK_HOME, kModShift);
             ui.PressKey('C', kModCtrl);
         },
         u"abcdef", u"abcde", u"abcde"},
        {"Ctrl+A and typing replace everything",
         [](kit::Automation& ui) {
             ui.PressKey('A', kModCtrl);
             ui.Type(u"x");
         },
         u"x", u"", u""},
        {"Ctrl+X cuts the selection, Ctrl+V pastes it at the end",
         [](kit::Automation& ui) {
             ui.PressKey(VK_HOME);
             ui.PressKey(VK_RIGHT, kModShift);
             ui.PressKey(VK_RIGHT, kModShift);
             ui.PressKey('X', kModCtrl);
             ui.PressKey(VK_END);
             ui.PressKey('V', kModCtrl);
         },
         u"cdefab", u"", u"ab"},
        {"Backspace and Delete around a caret moved by the arrows",
         [](kit::Automation& ui) {
             // From the caret at 6, two Lefts reach 4; Backspace removes d and Delete removes e,
             // which leaves "abcf".
             ui.PressKey(VK_LEFT);
             ui.PressKey(VK_LEFT);
             ui.PressKey(VK_BACK);
             ui.PressKey(VK_DELETE);
         },
         u"abcf", u"", u""},
        {"Backspace, Delete and the arrows step over an emoji as one character",
         [](kit::Automation& ui) {
             // Backspace removes the last emoji whole; the two Lefts pass x and then the other
             // emoji, so Delete removes that emoji and y lands before x.
             ui.Type(u"😀x😀");
             ui.PressKey(VK_BACK);
             ui.PressKey(VK_LEFT);
             ui.PressKey(VK_LEFT);
             ui.PressKey(VK_DELETE);
             ui.Type(u"y");
         },
         u"abcdefyx", u"", u""},
        {"an input method's composition is committed as typed text",
         [](kit::Automation& ui) {
             // Only the committed 中 enters the text, not the composed letters.
             ui.Compose(u"zhong");
             ui.Type(u"中");
         },
         u"abcdef中", u"", u""},
    };
    for (const EditCase& test : cases) {
        // Names the case in any failure, since every case runs through the same checks.
        SCOPED_TRACE(test.what);
        SearchEditWorld world;
        kit::Automation& ui = world.automation;
        test.keys(ui);
        kit::Edit* edit = world.edit;
        EXPECT_EQ(edit->GetText(), test.text);
        EXPECT_EQ(edit->GetSelectedText(), test.selected);
        EXPECT_EQ(world.desktop.GetClipboardText(), test.clipboard);
        // No case may leave a composition pending.
        EXPECT_TRUE(edit->GetComposition().empty());
    }
}

TEST(KitKeyboard, EditBoxPlacesTheCaretAndSelectsWithTheMouse) {
    SearchEditWorld world;
    kit::Automation& ui = world.automation;
    kit::Edit* edit = world.edit;
    const kit::Rect& box = edit->GetPos();
    int middle = (box.top + box.bottom) / 2;
    // A click at the left edge of the box puts the caret before the first character.
    ui.ClickAt({box.left, middle});
    EXPECT_EQ(edit->GetCaret(), 0u);
    // Press at the start, drag past the end of the text, release: all of it is selected.
    world.desktop.MouseDown({box.left, middle});
    // Dragging past the end of the text still selects only up to its end.
    world.desktop.MouseMove({box.right - 2, middle});
    world.desktop.MouseUp({box.right - 2, middle});
    EXPECT_EQ(edit->GetSelectedText(), u"abcdef");

    // Composing shows nothing in the text itself until committed.
    ui.PressKey(VK_END);
    // The composition is held apart from the text until it is committed.
    ui.Compose(u"ni");
    EXPECT_EQ(edit->GetComposition(), u"ni");
    EXPECT_EQ(edit->GetText(), u"abcdef");
    world.desktop.Compose();  // drawn underlined at the caret
    // While composing, Backspace goes to the input method, so the f stays in the text.
    ui.PressKey(VK_BACK);     // belongs to the input method while it composes
    EXPECT_EQ(edit->GetText(), u"abcdef");
}

}  // namespace
