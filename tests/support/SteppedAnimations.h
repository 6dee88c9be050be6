#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>

namespace tolvane::test {

// Animation time that moves only when the test steps it. Qt's animations otherwise follow the wall
// clock, so on a loaded machine a late frame skips straight to the end of a move; stepped, every
// move passes through the same frames however slow the machine. Installed for its lifetime, on
// the thread that makes it.
class SteppedAnimations : public QAnimationDriver {
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    SteppedAnimations(const SteppedAnimations &) = delete;
    SteppedAnimations &operator=(const SteppedAnimations &) = delete;

    qint64 elapsed() const override { return m_elapsed; }

    // Lets animations just started register (and finished ones go), then moves the time on by one
    // frame.
    void step(int ms = 16)
    {
        drain();
        m_elapsed += ms;
        advance();
    }

    // Steps frame by frame until `done` holds, at most `frames` frames; whether it held.
    template <typename Predicate> bool stepUntil(Predicate done, int frames = 1000)
    {
        for (int frame = 0; frame < frames && !done(); ++frame)
            step();
        drain();
        return done();
    }

    static void drain()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private:
    qint64 m_elapsed = 0;
};

} // namespace tolvane::test
