#pragma once
// The two dialogs of the import page: one preview row ("Операция из файла")
// and the user's names of the statement's columns ("Названия колонок в файле").
// Both change only the window's view state, never the book.
#include <cstddef>

namespace soleprop::qtui {

class Window;

// Opens the editor of preview row `index`, counted over the whole preview.
void edit_import_row(Window& window, std::size_t index);
// Opens the editor of the column names handed to the statement reader at the next load.
void edit_import_headings(Window& window);

}  // namespace soleprop::qtui
