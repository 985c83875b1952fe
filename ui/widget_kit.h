#pragma once
// The small pieces every page and dialog is made of: the guard around user
// actions and its warning box, buttons, labels, the wrapping row of actions,
// the two texts of money amounts and the texts of widgets.
#include <QSize>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "core/json.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace soleprop::qtui {

// A Russian program text in the interface language of the calling thread.
QString tr(std::string_view text);
// A data text (a name, a date, a number) as it is.
QString qstr(std::string_view text);

// Runs the action; a std::exception escaping it is shown by show_error over the parent.
void run_guarded(QWidget* parent, const std::function<void()>& action);
// A modal warning box titled "Тамерикс" with the translated message as plain text.
void show_error(QWidget* parent, std::string_view message);

// A layout that places its items left to right and wraps to a new line when
// the next one does not fit. Margins 0, spacing 8; no parent.
QLayout* make_action_row();
// A button with the translated text whose click runs the action inside run_guarded(window, ...).
// `primary` sets the dynamic property "primary" that the style sheet paints dark green.
QPushButton* make_button(QWidget* window, std::string_view text, std::function<void()> action, bool primary = false);
// A word-wrapped plain-text label; the text goes through translate when `translate` is set,
// the object name is set when not empty.
QLabel* make_label(QWidget* window, std::string_view text, std::string_view object_name = {}, bool translate = true);

// A list box whose choices drop down under it, every one of them in sight up
// to the box's most visible items (the style sheet makes it a drop-down list
// and spaces its rows).
QComboBox* make_combo(QWidget* parent);

// A check box whose focus shows as a ring of two pixels on the edge of its box,
// in the colour of the other fields' focus (the style's own is a faint tint).
QCheckBox* make_check_box(const QString& text, QWidget* parent);

// Gives the keyboard focus to a widget of a page just built: the widget and the
// parents that wait to be shown with the page are shown now, so that the focus
// takes (a widget still hidden would not keep it). Nothing for a widget hidden
// on purpose.
void give_focus(QWidget* widget);
// Whether a widget of a page just built shows with the page (or with `ancestor`):
// neither it nor a parent below the ancestor was hidden on purpose.
bool shows_with(const QWidget* widget, const QWidget* ancestor);

// Room for the title bar and borders that the system puts around a window.
inline constexpr QSize window_frame(16, 40);

// The free area (the screen less its task bar) of the screen on which a
// dialog of `parent` opens: the screen of the parent's window.
QSize dialog_room(const QWidget* parent);
// The size of a dialog that asks for `wanted` where the free area is `room`:
// `wanted` where it fits with the window's frame, else no more than the room
// less the frame; what the dialog holds then scrolls.
QSize dialog_size(QSize wanted, QSize room);

// The edit text of an amount in tiyn: "-1234,56", "1" ("" for a value that is not an integer).
std::string amount_text(const json& value);
// The display text: "-1 234,56 ₸" ("—" for a value that is not an integer).
std::string money_text(const json& value);

}  // namespace soleprop::qtui
