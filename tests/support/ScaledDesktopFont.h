#pragma once

#include <QApplication>
#include <QFont>

namespace tolvane::test {

// For as long as it lives, the desktop's font at `scale` times its size, as a desktop set to large
// text hands it to the program; the font before comes back afterwards. Views made meanwhile take it.
class ScaledDesktopFont {
public:
    explicit ScaledDesktopFont(double scale) : m_saved(QApplication::font())
    {
        QFont larger = m_saved;
        larger.setPointSizeF(m_saved.pointSizeF() * scale);
        QApplication::setFont(larger);
    }
    ~ScaledDesktopFont() { QApplication::setFont(m_saved); }
    ScaledDesktopFont(const ScaledDesktopFont &) = delete;
    ScaledDesktopFont &operator=(const ScaledDesktopFont &) = delete;

private:
    QFont m_saved;
};

} // namespace tolvane::test
