// PROGRESSBAR: the program's one progress control.
//
// A recessed box in which a row of filled squares grows from left to right. The object is at once
// the static control, a signal and a thread: its own thread draws the squares into an image that
// the GUI thread shows, the main thread only sets numbers and wakes it. The thread redraws when
// INCREMENT (or STEPS) wakes it and at least once every maxWait hundredths.
//
//     auto* bar = dlg->drawingArea()->add<vok::PROGRESSBAR>(plat::Pos{10, 10},
//                                                           plat::Size{290, 16}, counterLine);
//     bar->create(); bar->MINIMUM(1); bar->every = 100; bar->MAXIMUM(nRecords);
//     ... bar->INCREMENT(nPos) per record ...
//
// Contract:
//  - minimum, maximum and current are assigned through MINIMUM, MAXIMUM and CURRENT: a minimum
//    above the maximum (or a maximum below the minimum) swaps the two; either assignment then
//    sets current to the minimum. CURRENT takes only numbers.
//  - The drawn position is not reduced by the minimum; a position beyond the range draws a full
//    bar, a range of zero width an empty one.
//  - INCREMENT never waits for the drawing thread. Only destroy() (or the destructor) waits,
//    for the thread's end; a pass that is waiting for the signal ends at once.
//  - The numbers the thread reads are atomics; the thread touches no widget.
//  - INCREMENT writes its count into the caption line it was made with: a text of the dialog that
//    shows the bar, never one of another dialog, however dialogs with bars nest.
//  - Main (GUI) thread only, but for the drawing thread itself.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "platform/gui/controls.h"
#include "platform/thread/thread.h"

class QImage;

namespace vok {

class PROGRESSBAR : public plat::Static, public plat::Signal, public plat::Thread {
  public:
    // caption: the text of the same dialog that INCREMENT writes the count into (nullptr: none).
    // REQUIRES: caption lives as long as the bar (a control of the same dialog does).
    PROGRESSBAR(plat::Window* parent, plat::Pos pos, plat::Size size, plat::Static* caption,
                plat::PresParam pp = {}, bool visible = true);
    ~PROGRESSBAR() override;

    // Creates the control and starts the drawing thread.
    plat::Window* create() override;
    // Ends the drawing thread (waking a pass that waits) and destroys the control. In the bar's
    // own thread it does not wait for itself.
    void destroy() override;

    // Sets the drawn position: nPos, or without one the record number of the selected work
    // area. At multiples of every it writes "Daten-Satz Nr.: " and the position right-aligned in
    // 9 into the caption line and wakes the drawing thread. Returns true.
    bool INCREMENT(std::optional<double> nPos = std::nullopt);
    // Advances the drawn position by n, writes the steps caption into oText (when given) and
    // wakes the drawing thread. Returns true.
    bool STEPS(double n, const std::string& cText, plat::Static* oText);
    // Clears the drawing, then gives the control the new size.
    void SETSIZE(plat::Size size);

    void MINIMUM(double n);
    void MAXIMUM(double n);
    // Returns current; a value that is not a number changes nothing.
    double CURRENT(const plat::Value& n);

    double minimum() const { return minimum_.load(); }
    double maximum() const { return maximum_.load(); }
    double current() const { return current_; }
    // The position the drawing thread shows.
    double drawn() const { return drawn_.load(); }
    int squares() const { return squares_.load(); }

    // Caption and wake-up only at positions that are multiples of this. REQUIRES: > 0.
    double every = 100;
    // Longest wait of the drawing thread for the signal, in hundredths.
    std::atomic<int> maxWait{100};
    // Palette colour of the squares.
    std::atomic<int> color{plat::COLOR_DARKBLUE};
    // Kept for whoever wants to hang a text on the bar; the bar itself does not use it.
    std::string ctext;

    // One drawing pass's picture of a bar of the given size (the thread shows it over the box).
    static QImage render(plat::Size size, double drawn, double minimum, double maximum, int color);

  protected:
    void execute() override;

  private:
    void stopDrawing();
    bool isSet(const std::atomic<double>& v) const;

    plat::Static* caption_;
    std::atomic<double> minimum_;
    std::atomic<double> maximum_;
    std::atomic<double> drawn_;
    std::atomic<int> squares_{2};
    double current_ = 0;
};

}  // namespace vok
