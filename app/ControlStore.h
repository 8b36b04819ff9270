#pragma once
// Storing and restoring the value of one input control in the settings section "Save", as the
// main window does for its pages and filter frames when it is closed and shown:
//  - an edit of any kind (line edit, edit with a button, date edit, multi-line edit, spin edit)
//    by its displayed text, line breaks escaped; a multi-line edit of more than 20 lines is not
//    stored, so a long pasted list does not bloat the settings file;
//  - a tri-state check box as 0 unchecked, 1 checked, 2 grayed; any other check box as a
//    Boolean.
// Restoring sets the value as a user would, so the control's change signals fire; a missing
// key, or a tri-state value that is no number (or no state), leaves the control as it was. A
// decimal spin edit reads either decimal separator, so a value stored under another locale
// ("10.50" where the user's separator is ',') comes back as it was.
// Other widgets are not stored. User-interface thread only.

#include <string>

class QWidget;
class TCustomIniFile;

inline constexpr const char* kSaveSection = "Save";
inline constexpr int kMaxStoredLines = 20;

// Every CR LF pair becomes the two characters '\' 'n'; a lone CR or LF stays.
std::string EscapeLineBreaks(const std::string& text);
// Every '\' followed by 'n' becomes CR LF.
std::string UnescapeLineBreaks(const std::string& text);

void SaveControl(TCustomIniFile& settings, const QWidget& control, const std::string& key);
void LoadControl(const TCustomIniFile& settings, QWidget& control, const std::string& key);
