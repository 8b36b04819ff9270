#pragma once
// What the engine's factories (CoBFTable, CoBFFilter) share: they make our own component unless
// a test has put in a creator of its own for the life of a TOverride.

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

template <class TInterface>
class TComponentFactory {
public:
    using TCreator = std::function<std::shared_ptr<TInterface>()>;

    // While alive, Create() calls `creator`; the destructor restores the previous creator.
    class TOverride {
    public:
        explicit TOverride(TCreator creator) : FPrevious(Exchange(std::move(creator))) {}
        ~TOverride() { Exchange(std::move(FPrevious)); }
        TOverride(const TOverride&) = delete;
        TOverride& operator=(const TOverride&) = delete;

    private:
        TCreator FPrevious;
    };

protected:
    // The test's creator when one is in, else `makeOwn`.
    static std::shared_ptr<TInterface> CreateWith(std::shared_ptr<TInterface> (*makeOwn)()) {
        TCreator creator;
        {
            std::lock_guard lock(Mutex());
            creator = Current();
        }
        return creator ? creator() : makeOwn();
    }

private:
    static TCreator Exchange(TCreator creator) {
        std::lock_guard lock(Mutex());
        return std::exchange(Current(), std::move(creator));
    }
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static TCreator& Current() {
        static TCreator creator;
        return creator;
    }
};
