#pragma once
// The progress of a long run on standard error: documents done, documents seen, documents per
// second and the time elapsed. On a terminal it is one line, redrawn in place and wiped before
// a report line goes to the same screen and when the run ends; elsewhere (--progress into a
// file or a pipe) one line now and then.
//
// Thread contract: the thread that runs the operation (the run's tick and the report's writer).

#include <chrono>
#include <iosfwd>
#include <string>

class TRunProgress;

class TProgressLine {
public:
    // `terminal`: redraw one line in place. Otherwise a new line each time.
    TProgressLine(std::ostream& err, bool terminal);
    ~TProgressLine();
    TProgressLine(const TProgressLine&) = delete;
    TProgressLine& operator=(const TProgressLine&) = delete;

    // How often the run should draw.
    std::chrono::milliseconds Interval() const;
    void Draw(const TRunProgress& progress);
    // Wipes a line drawn in place (before other output reaches the terminal).
    void Clear();
    // The run has ended: the line goes from the terminal; elsewhere the last counts are written.
    void Finish(const TRunProgress& progress);

    // The text of the line.
    static std::string Text(long long done, long long seen, double seconds);

private:
    std::ostream& FErr;
    bool FTerminal;
    bool FShown = false;
};
