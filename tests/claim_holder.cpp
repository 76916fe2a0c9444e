// Another copy's screen claim, in a process of its own:
//   claim_holder FOLDER DISPLAY SCREEN
// claims SCREEN, prints "held" once it holds it, and runs until killed.
#include "screenclaims.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    ScreenClaims claims(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[1]));
    const auto report = [&claims] {
        if (claims.holds()) {
            std::puts("held");
            std::fflush(stdout);
        }
    };
    QObject::connect(&claims, &ScreenClaims::changed, report);
    claims.claim(QString::fromLocal8Bit(argv[3]));
    report();
    return app.exec();
}
