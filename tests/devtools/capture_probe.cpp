// Starts like the program (QApplication takes the options it knows out of argv) and says whether
// capture mode is on.
#include "ui/kit/CaptureScene.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    std::puts(tolvane::CaptureScene::isActive() ? "active" : "inactive");
    return 0;
}
