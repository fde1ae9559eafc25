// msgbox: the modal message boxes CONFIRMBOX, MSGBOX and ALERT.
//
// Stands in for the runtime's message-box functions with the Windows message-box flags. The box
// is modal to its owner (or the application window), with German button texts, and has its own
// keys: Enter presses the default button, Esc the cancel (or No) button, and a button's
// mnemonic letter (the first of the standard answers: J, N, O, A, W, I), plain or with Alt,
// presses that button.
// For tests, setNextAnswer() makes the next box return an answer without showing, and
// lastMessageBox() tells what the last box (shown or answered) said.
#pragma once

#include <string>
#include <vector>

namespace plat {

class Window;

// Button sets.
inline constexpr int MB_OK = 0;
inline constexpr int MB_OKCANCEL = 1;
inline constexpr int MB_ABORTRETRYIGNORE = 2;
inline constexpr int MB_YESNOCANCEL = 3;
inline constexpr int MB_YESNO = 4;
inline constexpr int MB_RETRYCANCEL = 5;
// Icons and flags (styles).
inline constexpr int MB_ICONHAND = 16;
inline constexpr int MB_ICONQUESTION = 32;
inline constexpr int MB_ICONEXCLAMATION = 48;
inline constexpr int MB_ICONINFORMATION = 64;
inline constexpr int MB_SYSTEMMODAL = 4096;
inline constexpr int MB_SETFOREGROUND = 65536;
// Default button.
inline constexpr int MB_DEFBUTTON1 = 0;
inline constexpr int MB_DEFBUTTON2 = 256;
inline constexpr int MB_DEFBUTTON3 = 512;
// Answers.
inline constexpr int MBID_OK = 1;
inline constexpr int MBID_CANCEL = 2;
inline constexpr int MBID_ABORT = 3;
inline constexpr int MBID_RETRY = 4;
inline constexpr int MBID_IGNORE = 5;
inline constexpr int MBID_YES = 6;
inline constexpr int MBID_NO = 7;

// Shows text with title; returns the pressed button's answer (MBID_*). owner nullptr: the
// application window.
int CONFIRMBOX(Window* owner, const std::string& text, const std::string& title,
               int buttons = MB_OK, int style = 0, int defaultButton = MB_DEFBUTTON1);

// An OK box.
void MSGBOX(const std::string& text, const std::string& title = "");

// A box with the given button captions; ";" in text breaks the line. Returns the number of the
// pressed button (from 1), 0 when the box was closed without one.
int ALERT(const std::string& text, const std::vector<std::string>& buttons = {"OK"});

// A box with its own button captions (1-based defaultButton, escapeButton; 0 none) and an icon
// style (MB_ICON*). Returns the number of the pressed button, 0 when closed without one.
int messageBox(Window* owner, const std::string& text, const std::string& title,
               const std::vector<std::string>& buttons, int defaultButton = 1, int escapeButton = 0,
               int iconStyle = 0);

// What a box said: for tests and the error log.
struct MessageBoxRecord {
    std::string kind;  // "CONFIRMBOX", "MSGBOX", "ALERT", "messageBox"
    std::string text;
    std::string title;
    std::vector<std::string> buttons;  // captions as shown
    int style = 0;
    int defaultButton = 0;  // 1-based position of the default button
};

// The next box returns answer at once instead of showing (one box only).
void setNextAnswer(int answer);
const MessageBoxRecord& lastMessageBox();
int messageBoxCount();  // boxes so far in this process

}  // namespace plat
