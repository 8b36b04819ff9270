#pragma once
// The logger classes. Operations report progress, touched documents and caught errors as
// messages (a log name, a channel byte and a text) through TLogger::LogMessage; the loggers
// turn them into one character stream with a line structure and write it to their output.
//
//   TConnection    a component with an open/closed state (Active) and notifications around
//                  opening and closing.
//   TLogger        accepts messages: channel filter, open-per-message (AutoOpen), one
//                  re-entrant lock per logger, and exceptions turned into OnException calls
//                  so that logging never stops the operation that logs.
//   TStreamLogger  the line formatting (line breaks between sources and channels, prefixes,
//                  time stamps, hexadecimal dump, line-length limit, aggregation of repeats).
//   TFileLogger    output to a file that is appended to and rotated by size.
//
// Thread contract: LogMessage may be called from any thread; the logger's lock covers the
// whole open-format-write-close cycle of a message, and the same thread may enter it again.
// Configuration (flags, events, AutoOpen, opening by hand with SetActive) is meant to be set
// before messages flow; SetLogFile takes the lock and may be used at any time.
//
// Text is UTF-8. The formatting works on characters (code points), so that a line-length
// limit or a division never splits a character; a byte that does not start a valid UTF-8
// sequence counts as one character.

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>

#include "base/DateTime.h"
#include "base/Exception.h"

// Errors of the connection classes themselves (misuse, a log file that cannot be opened).
class EConnectError : public Exception {
public:
    using Exception::Exception;
};

// ---------------------------------------------------------------------------------------------

enum TLogFormatFlag : std::uint8_t {
    lfInsertName,
    lfInsertChannel,
    lfDivideNames,
    lfDivideChannels,
    lfDivideStream,
    lfHexadecimal,
    lfStamp,
    lfAutoCR,
    lfAggregate,
};

// A set of TLogFormatFlag values.
class TLogFormatFlags {
public:
    TLogFormatFlags() = default;
    TLogFormatFlags(std::initializer_list<TLogFormatFlag> flags) {
        for (TLogFormatFlag f : flags) Include(f);
    }
    bool Contains(TLogFormatFlag f) const { return (bits_ >> f) & 1u; }
    void Include(TLogFormatFlag f) { bits_ = static_cast<std::uint16_t>(bits_ | (1u << f)); }
    void Exclude(TLogFormatFlag f) { bits_ = static_cast<std::uint16_t>(bits_ & ~(1u << f)); }
    bool operator==(const TLogFormatFlags&) const = default;

private:
    std::uint16_t bits_ = 0;
};

// ---------------------------------------------------------------------------------------------

// A component with an open state. Subclasses implement OpenConn and CloseConn.
//
// C++ cannot call a subclass's CloseConn from a base-class destructor, so every class that
// implements CloseConn calls Shutdown() in its own destructor; the first call (from the most
// derived class) closes the connection, later ones do nothing.
class TConnection {
public:
    using TConnectionNotifyEvent = std::function<void(TConnection* DataSet)>;

    TConnection() = default;
    virtual ~TConnection() = default;
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    bool Active() const { return FActive.load(); }
    // Opens or closes. An exception of OpenConn passes on after CloseConn has run, and the
    // connection stays inactive.
    void SetActive(bool value);

    // Stored-settings loading: between BeginLoading and Loaded, SetActive(true) is only
    // recorded and applied by Loaded.
    void BeginLoading() { FLoading = true; }
    virtual void Loaded();
    bool Loading() const { return FLoading; }
    bool Destroying() const { return FDestroying; }

    TConnectionNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;

protected:
    virtual void OpenConn() = 0;
    virtual void CloseConn() = 0;
    virtual void DoBeforeOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterOpen();
    virtual void DoAfterClose();

    // Marks the component as being destroyed and closes it; errors of closing are dropped.
    // REQUIRES: called from the destructor of the class that implements CloseConn.
    void Shutdown();
    virtual void DoShutdown();
    // Clears the open state without CloseConn and without notifications.
    void MarkInactive() { FActive = false; }

private:
    std::atomic<bool> FActive{false};
    bool FLoading = false;
    bool FRequestedActive = false;
    bool FDestroying = false;
};

// ---------------------------------------------------------------------------------------------

// A connection that accepts messages.
class TLogger : public TConnection {
public:
    using TAcceptChannelEvent = std::function<void(TLogger* Sender, const std::string& aLogName,
                                                   std::uint8_t aChannel, bool& aAccept)>;
    using TOnExceptionEvent =
        std::function<void(TLogger* Sender, const Exception& E, const std::string& aName,
                           std::uint8_t aChannel, const std::string& aOriginalMessage)>;

    TLogger() = default;
    ~TLogger() override = default;

    // The one entry for writers, from any thread. Does nothing unless the logger is active or
    // AutoOpen is set. Failures while opening, formatting, writing or closing go to
    // OnException and never reach the caller (an exception of AcceptChannel does).
    void LogMessage(const std::string& aLogName, std::uint8_t aChannel, const std::string& aText);

    bool AutoOpen() const { return FAutoOpen.load(); }
    // Raises EConnectError "Connection is active" on an active logger.
    void SetAutoOpen(bool value);

    TAcceptChannelEvent AcceptChannel;
    TOnExceptionEvent OnException;

protected:
    virtual void WriteString(const std::string& text) = 0;
    virtual void WriteMessage(const std::string& aLogName, std::uint8_t aChannel,
                              const std::string& aText);
    virtual std::string FormatText(const std::string& aLogName, std::uint8_t aChannel,
                                   const std::string& aText) = 0;
    virtual void DoException(const Exception& E, const std::string& aLogName, std::uint8_t aChannel,
                             const std::string& aText);

    // Serialises messages; re-entrant because closing may log pending repeats.
    std::recursive_mutex FLock;

private:
    std::atomic<bool> FAutoOpen{false};
};

// ---------------------------------------------------------------------------------------------

// The byte output of a TStreamLogger. Write raises on failure.
class TLogStream {
public:
    virtual ~TLogStream() = default;
    virtual void SeekToEnd() = 0;
    virtual void Write(const char* data, size_t size) = 0;
    virtual std::int64_t Size() = 0;
};

// A logger that formats messages into a byte stream. The stream is not owned: a subclass sets
// FStream when it opens and clears it when it closes; without a stream nothing is written.
class TStreamLogger : public TLogger {
public:
    using TOnDivideStream =
        std::function<void(TStreamLogger* Sender, const std::string& aLogName,
                           std::uint8_t aChannel, std::string& aText, int& I, bool& aDivide)>;

    TStreamLogger();
    ~TStreamLogger() override;

    TLogFormatFlags LogFlags{lfInsertName, lfInsertChannel, lfDivideNames, lfDivideChannels,
                             lfHexadecimal};
    std::int32_t MaxLineLength = 80;  // characters; 0 = no limit
    // Asked before each character when lfDivideStream is set. I is the 1-based byte position
    // of the character in aText; the handler may change aText and I (keeping I within it).
    TOnDivideStream OnDivideStream;

    // The moment in the regional short date format followed by " hh:nn:ss.zzz".
    static std::string StampText(TDateTime moment);
    // The channel as "%.2x)", followed by a blank unless lfHexadecimal is set.
    std::string ChannelText(std::uint8_t channel) const;

protected:
    void OpenConn() override;
    void CloseConn() override;
    void WriteString(const std::string& text) override;
    void WriteMessage(const std::string& aLogName, std::uint8_t aChannel,
                      const std::string& aText) override;
    std::string FormatText(const std::string& aLogName, std::uint8_t aChannel,
                           const std::string& aText) override;
    virtual bool DoDivideStream(const std::string& aLogName, std::uint8_t aChannel,
                                std::string& aText, int& I);
    void DoShutdown() override;

    // "%s (repeated %d times)" of FAggText and FAggCount; resets FAggCount to -1.
    std::string RepeatNotice();
    // The time used for stamps; tests replace it.
    virtual TDateTime CurrentTime() const;

    TLogStream* FStream = nullptr;
    std::string FLastName;
    std::uint8_t FLastChannel = 0;
    int FColumn = 0;
    char FLastLineEnd = 0;
    std::string FAggText, FAggName;
    std::uint8_t FAggChannel = 0;
    int FAggCount = -1;
};

// ---------------------------------------------------------------------------------------------

// A stream logger writing to a file: appended on open, rotated through numbered copies when
// it reaches MaxFileSize. "NUL" (any case) discards the output. While open, the file is held
// with an exclusive advisory lock (flock): other writers that honour it are refused, readers
// are not affected.
class TFileLogger : public TStreamLogger {
public:
    TFileLogger() = default;
    ~TFileLogger() override;

    const std::string& LogFile() const { return FLogFile; }
    // Changing the name of an active logger closes the old file and opens the new one.
    void SetLogFile(const std::string& value);
    std::int32_t MaxFileSize = 0;   // bytes; 0 or less = no limit
    std::uint16_t RotateCount = 0;  // older copies kept; 0 = a full file is started anew

    // LogFile formatted with n (its one integer placeholder, such as %d or %.3d); a name
    // without placeholder gets "." and n appended for n > 0. Raises EFormatError when LogFile
    // is not a valid pattern for one integer.
    std::string LogFileName(int n) const;

protected:
    void OpenConn() override;
    void CloseConn() override;
    void WriteString(const std::string& text) override;

private:
    void Rotate();

    std::string FLogFile;
    std::string FCachedPattern, FCachedName;  // LogFileName(0) of FCachedPattern
    bool FNameCached = false, FCachedNull = false;
    std::unique_ptr<TLogStream> FFile;
    bool FRotating = false;
};
