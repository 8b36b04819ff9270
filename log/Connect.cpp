#include "log/Connect.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/FailureText.h"
#include "base/Format.h"
#include "base/Paths.h"
#include "base/Text.h"

namespace {

// Bytes of the UTF-8 character that starts at text[i]; 1 for a byte that does not start a
// complete, well-formed sequence.
size_t CharLength(const std::string& text, size_t i) {
    auto lead = static_cast<unsigned char>(text[i]);
    size_t len = lead < 0x80   ? 1
                 : lead < 0xC2 ? 0
                 : lead < 0xE0 ? 2
                 : lead < 0xF0 ? 3
                 : lead < 0xF5 ? 4
                               : 0;
    if (len <= 1 || i + len > text.size()) return 1;
    for (size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(text[i + k]);
        if (c < 0x80 || c > 0xBF) return 1;
    }
    return len;
}

// The position of the first CR or LF at or after `from`; text.size() when there is none.
size_t LineEndFrom(const std::string& text, size_t from) {
    const char* begin = text.data() + from;
    size_t length = text.size() - from;
    if (const void* lf = std::memchr(begin, '\n', length))
        length = static_cast<size_t>(static_cast<const char*>(lf) - begin);
    if (const void* cr = std::memchr(begin, '\r', length))
        length = static_cast<size_t>(static_cast<const char*>(cr) - begin);
    return from + length;
}

// Characters in a run of text, counted as the bytes that are not UTF-8 continuation bytes
// (10xxxxxx). Eight bytes at a time: a report line is hundreds of bytes, and a byte at a time
// cost more than all the rest of its formatting.
size_t CountCharacters(const char* data, size_t size) {
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    size_t continuation = 0;
    size_t k = 0;
    for (; k + 8 <= size; k += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + k, sizeof word);
        // Bit 7 of each byte: set for a byte 10xxxxxx (bit 7 set, bit 6 clear); the multiply
        // adds the eight 0/1 bytes up into the top byte.
        const std::uint64_t marks = (word & ~(word << 1) & kHigh) >> 7;
        continuation += static_cast<size_t>((marks * 0x0101010101010101ull) >> 56);
    }
    for (; k < size; ++k) continuation += (static_cast<unsigned char>(data[k]) & 0xC0) == 0x80;
    return size - continuation;
}

// Output that discards everything: the null device without a system call per message.
class TNullStream : public TLogStream {
public:
    void SeekToEnd() override {}
    void Write(const char*, size_t) override {}
    std::int64_t Size() override { return 0; }
};

// An open log file: appended to (O_APPEND), held under an exclusive advisory lock.
class TFileStream : public TLogStream {
public:
    TFileStream(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
    ~TFileStream() override { ::close(fd_); }
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Every write goes to the end of the file already.
    void SeekToEnd() override {}

    void Write(const char* data, size_t size) override {
        while (size > 0) {
            ssize_t n = ::write(fd_, data, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw EConnectError("Do souboru \"" + name_ +
                                    "\" nelze zapisovat: " + SystemErrorText(errno));
            }
            data += n;
            size -= static_cast<size_t>(n);
            if (size_ >= 0) size_ += n;
        }
    }

    // Asked only when a size limit is set; known from then on without further system calls.
    std::int64_t Size() override {
        if (size_ < 0) {
            struct stat st {};
            if (::fstat(fd_, &st) != 0)
                throw EConnectError("Velikost souboru \"" + name_ +
                                    "\" nelze zjistit: " + SystemErrorText(errno));
            size_ = st.st_size;
        }
        return size_;
    }

private:
    std::string name_;
    int fd_;
    std::int64_t size_ = -1;
};

[[noreturn]] void FailOpen(const std::string& name, const std::string& why) {
    throw EConnectError("Soubor \"" + name + "\" nelze otevřít: " + why);
}

// Opens the file for appending, creating it when missing. O_NONBLOCK keeps a FIFO without a
// reader from hanging the logger; it does not affect regular files.
std::unique_ptr<TLogStream> OpenLogFile(const std::string& name) {
    if (name.empty()) FailOpen(name, SystemErrorText(ENOENT));
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    std::string path = name;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        // Names from settings written on Windows may differ in case from the files on disk.
        path = ResolvePathCase(name).string();
        fd = ::open(path.c_str(), kFlags | O_CREAT, 0666);
    }
    if (fd < 0) FailOpen(name, SystemErrorText(errno));
    auto stream = std::make_unique<TFileStream>(name, fd);
    // Other writers are kept out while the file is open; readers may read it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        FailOpen(name, error == EWOULDBLOCK ? "zapisuje do něj jiný log" : SystemErrorText(error));
    }
    return stream;
}

char HexDigit(unsigned v) {
    return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TConnection

void TConnection::SetActive(bool value) {
    if (FLoading) {
        if (value) FRequestedActive = true;
        return;
    }
    if (value == FActive) return;
    if (value) {
        DoBeforeOpen();
        try {
            OpenConn();
        } catch (...) {
            CloseConn();
            throw;
        }
        FActive = true;
        DoAfterOpen();
    } else {
        if (!FDestroying) DoBeforeClose();
        CloseConn();
        FActive = false;
        if (!FDestroying) DoAfterClose();
    }
}

void TConnection::Loaded() {
    FLoading = false;
    if (FRequestedActive) {
        FRequestedActive = false;
        SetActive(true);
    }
}

void TConnection::DoBeforeOpen() {
    if (BeforeOpen) BeforeOpen(this);
}
void TConnection::DoBeforeClose() {
    if (BeforeClose) BeforeClose(this);
}
void TConnection::DoAfterOpen() {
    if (AfterOpen) AfterOpen(this);
}
void TConnection::DoAfterClose() {
    if (AfterClose) AfterClose(this);
}

void TConnection::Shutdown() {
    if (FDestroying) return;
    FDestroying = true;
    FLoading = false;
    // A destructor must not throw; an output that fails to close has nothing left to tell.
    try {
        DoShutdown();
    } catch (...) {
    }
}

void TConnection::DoShutdown() {
    SetActive(false);
}

// ---------------------------------------------------------------------------------------------
// TLogger

void TLogger::SetAutoOpen(bool value) {
    if (Active()) throw EConnectError("Spojení je aktivní");
    FAutoOpen = value;
}

void TLogger::LogMessage(const std::string& aLogName, std::uint8_t aChannel,
                         const std::string& aText) {
    if (!Active() && !AutoOpen()) return;
    bool accept = true;
    if (AcceptChannel) AcceptChannel(this, aLogName, aChannel, accept);
    if (!accept) return;

    std::lock_guard<std::recursive_mutex> lock(FLock);
    // Logging must never stop the operation that logs: failures become OnException calls.
    try {
        bool wasActive = Active();
        try {
            SetActive(true);
            WriteMessage(aLogName, aChannel, aText);
        } catch (...) {
            try {
                SetActive(wasActive);
            } catch (...) {
                // The first failure is the one worth reporting.
            }
            throw;
        }
        SetActive(wasActive);
    } catch (const Exception& e) {
        DoException(e, aLogName, aChannel, aText);
    } catch (const std::exception& e) {
        // Out of memory or a library error: reported like any other failure of logging.
        DoException(Exception(e.what()), aLogName, aChannel, aText);
    }
}

void TLogger::WriteMessage(const std::string& aLogName, std::uint8_t aChannel,
                           const std::string& aText) {
    WriteString(FormatText(aLogName, aChannel, aText));
}

void TLogger::DoException(const Exception& E, const std::string& aLogName, std::uint8_t aChannel,
                          const std::string& aText) {
    if (OnException) OnException(this, E, aLogName, aChannel, aText);
}

// ---------------------------------------------------------------------------------------------
// TStreamLogger

TStreamLogger::TStreamLogger() = default;

TStreamLogger::~TStreamLogger() {
    Shutdown();
}

void TStreamLogger::DoShutdown() {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    // A logger that opens per message is closed after each one, so its pending repeats can
    // only be put out here.
    if (FAggCount > 0 && AutoOpen()) {
        std::string name = FAggName;
        std::uint8_t channel = FAggChannel;
        LogMessage(name, channel, RepeatNotice());
    }
    TLogger::DoShutdown();
}

std::string TStreamLogger::StampText(TDateTime moment) {
    TTimeOfDay t = DecodeTime(moment);
    return DateToStr(moment) +
           Format(" %.2d:%.2d:%.2d.%.3d", {t.Hour, t.Minute, t.Second, t.Millisecond});
}

std::string TStreamLogger::ChannelText(std::uint8_t channel) const {
    std::string text = Format("%.2x)", {static_cast<int>(channel)});
    if (!LogFlags.Contains(lfHexadecimal)) text += ' ';
    return text;
}

std::string TStreamLogger::RepeatNotice() {
    std::string notice = Format("%s (repeated %d times)", {FAggText, FAggCount});
    FAggCount = -1;
    return notice;
}

TDateTime TStreamLogger::CurrentTime() const {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec, ms);
}

void TStreamLogger::OpenConn() {
    if (FStream) FStream->SeekToEnd();
}

void TStreamLogger::CloseConn() {
    if (FAggCount > 0 && !AutoOpen()) {
        std::string name = FAggName;
        std::uint8_t channel = FAggChannel;
        LogMessage(name, channel, RepeatNotice());
    }
}

void TStreamLogger::WriteString(const std::string& text) {
    if (FStream && !text.empty()) FStream->Write(text.data(), text.size());
}

void TStreamLogger::WriteMessage(const std::string& aLogName, std::uint8_t aChannel,
                                 const std::string& aText) {
    if (LogFlags.Contains(lfAggregate) && FAggCount >= 0 && aText == FAggText &&
        aLogName == FAggName && aChannel == FAggChannel) {
        ++FAggCount;
        return;
    }
    if (FAggCount > 0) {
        // The run of repeats ends: its notice goes first, formatted as a message of the
        // repeated source and channel.
        std::string name = FAggName;
        std::uint8_t channel = FAggChannel;
        WriteString(FormatText(name, channel, RepeatNotice()));
    }
    FAggText = aText;
    FAggChannel = aChannel;
    FAggName = aLogName;
    FAggCount = 0;
    WriteString(FormatText(aLogName, aChannel, aText));
}

bool TStreamLogger::DoDivideStream(const std::string& aLogName, std::uint8_t aChannel,
                                   std::string& aText, int& I) {
    bool divide = false;
    if (OnDivideStream) OnDivideStream(this, aLogName, aChannel, aText, I, divide);
    return divide;
}

std::string TStreamLogger::FormatText(const std::string& aLogName, std::uint8_t aChannel,
                                      const std::string& aText) {
    const bool insertName = LogFlags.Contains(lfInsertName);
    const bool insertChannel = LogFlags.Contains(lfInsertChannel);
    const bool divideNames = LogFlags.Contains(lfDivideNames);
    const bool divideChannels = LogFlags.Contains(lfDivideChannels);
    const bool divideStream = LogFlags.Contains(lfDivideStream);
    const bool hexadecimal = LogFlags.Contains(lfHexadecimal);
    const bool copyRuns = !hexadecimal && !divideStream && MaxLineLength == 0;

    // The handler of OnDivideStream may change the text, so it works on a copy then.
    std::string editable;
    if (divideStream) editable = aText;
    const std::string& text = divideStream ? editable : aText;

    // One stamp per message, so that every line of the message carries the same one.
    std::string stamp;
    if (LogFlags.Contains(lfStamp)) stamp = StampText(CurrentTime()) + ")";
    const int stampLength = static_cast<int>(Utf8Length(stamp));
    const int nameLength = static_cast<int>(Utf8Length(aLogName));
    const std::string channelText = insertChannel ? ChannelText(aChannel) : std::string();

    std::string out;
    out.reserve(text.size() + text.size() / 8 + 8);
    // Name and channel equal the last ones from the first character on.
    bool nameDiffers = aLogName != FLastName;
    bool channelDiffers = aChannel != FLastChannel;

    for (size_t i = 0; i < text.size();) {
        bool atStartBefore = FColumn == 0;
        bool divide = (nameDiffers && divideNames) || (channelDiffers && divideChannels);
        if (!divide && divideStream) {
            int position = static_cast<int>(i) + 1;
            divide = DoDivideStream(aLogName, aChannel, editable, position);
            if (position < 1) position = 1;
            i = static_cast<size_t>(position) - 1;
            if (i >= text.size()) break;
        }
        if (divide) {
            FColumn = 0;
            atStartBefore = false;
        }
        const bool atStart = FColumn == 0;
        const size_t length = CharLength(text, i);
        const char ch = text[i];
        const bool lineEnd = length == 1 && (ch == '\r' || ch == '\n');
        const bool completesPair = lineEnd && ((ch == '\r' && FLastLineEnd == '\n') ||
                                               (ch == '\n' && FLastLineEnd == '\r'));

        if (atStart) {
            if (!atStartBefore) out += "\r\n";
            if (!stamp.empty() && !(!nameDiffers && !channelDiffers && completesPair)) {
                out += stamp;
                FColumn += stampLength;
            }
        }
        if ((nameDiffers || atStart) && insertName) {
            out += aLogName;
            out += '-';
            FColumn += nameLength + 1;
            if (insertChannel) {
                out += channelText;
                FColumn += static_cast<int>(channelText.size());
            }
        } else if ((channelDiffers || atStart) && insertChannel) {
            out += channelText;
            FColumn += static_cast<int>(channelText.size());
        }
        if (nameDiffers) FLastName = aLogName;
        FLastChannel = aChannel;
        nameDiffers = channelDiffers = false;

        if (hexadecimal) {
            for (size_t k = 0; k < length; ++k) {
                auto byte = static_cast<unsigned char>(text[i + k]);
                out += HexDigit(byte >> 4);
                out += HexDigit(byte & 0x0F);
                out += ' ';
                FColumn += 3;
            }
        } else {
            out.append(text, i, length);
            FColumn += 1;
        }

        if (lineEnd) {
            FColumn = 0;
            FLastLineEnd = completesPair ? 0 : ch;
        } else {
            FLastLineEnd = 0;
        }
        i += length;

        if (MaxLineLength != 0 && FColumn >= MaxLineLength) {
            FColumn = 0;
            if (i < text.size()) out += "\r\n";
        }
        // Inside a line, up to the next line end, the rules above only copy characters when
        // nothing works per character: copy the run at once.
        if (copyRuns && FColumn > 0 && i < text.size()) {
            const size_t stop = LineEndFrom(text, i);
            FColumn += static_cast<int>(CountCharacters(text.data() + i, stop - i));
            out.append(text, i, stop - i);
            i = stop;
        }
    }
    if (LogFlags.Contains(lfAutoCR)) {
        out += "\r\n";
        FColumn = 0;
    }
    FLastChannel = aChannel;
    if (FLastName != aLogName) FLastName = aLogName;
    return out;
}

// ---------------------------------------------------------------------------------------------
// TFileLogger

TFileLogger::~TFileLogger() {
    Shutdown();
}

std::string TFileLogger::LogFileName(int n) const {
    std::string name = Format(FLogFile, {n});
    // A name without placeholder does not change with n. (Compared with the name of n = 0
    // rather than with LogFile itself, so that "%%" in a name does not make every copy the
    // current file.)
    if (n > 0 && name == Format(FLogFile, {0})) name += "." + std::to_string(n);
    return name;
}

void TFileLogger::OpenConn() {
    // The system's logger opens per message: the name is worked out once per LogFile.
    if (!FNameCached || FCachedPattern != FLogFile) {
        FCachedName = LogFileName(0);
        FCachedPattern = FLogFile;
        FCachedNull = IsNullDevice(FCachedName);
        FNameCached = true;
    }
    if (FCachedNull) {
        // It holds nothing, so one serves every logger: no allocation per message.
        static TNullStream nullStream;
        FStream = &nullStream;
    } else {
        FFile = OpenLogFile(FCachedName);
        FStream = FFile.get();
    }
    TStreamLogger::OpenConn();
}

void TFileLogger::CloseConn() {
    struct Release {
        TFileLogger* self;
        ~Release() {
            self->FStream = nullptr;
            self->FFile.reset();
        }
    } release{this};
    TStreamLogger::CloseConn();
}

void TFileLogger::WriteString(const std::string& text) {
    TStreamLogger::WriteString(text);
    if (MaxFileSize > 0 && FStream && !FRotating && FStream->Size() >= MaxFileSize) Rotate();
}

void TFileLogger::Rotate() {
    namespace fs = std::filesystem;
    // A repeat notice put out while closing lands in the full file, not in a second rotation.
    FRotating = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FRotating};

    CloseConn();
    try {
        std::error_code ignored;
        // The files as they are spelled on disk, like the one that was open.
        auto file = [this](int n) { return ResolvePathCase(LogFileName(n)); };
        if (RotateCount == 0) {
            fs::remove(file(0), ignored);
        } else {
            // Missing copies are normal (the first rotations): failures are not reported.
            for (int n = RotateCount; n >= 1; --n) {
                try {
                    fs::remove(file(n), ignored);
                    fs::rename(file(n - 1), file(n), ignored);
                } catch (const std::exception&) {
                }
            }
        }
    } catch (...) {
        OpenConn();
        throw;
    }
    OpenConn();
}

void TFileLogger::SetLogFile(const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    if (Loading()) {
        FLogFile = value;
        return;
    }
    if (value == FLogFile) return;
    bool wasActive = Active();
    if (wasActive) {
        CloseConn();
        MarkInactive();
    }
    FLogFile = value;
    if (!value.empty()) SetActive(wasActive);
}
