// A program that does nothing but claim a database through SingleInstance, so
// that the tests can start several real processes on one file:
//   single_instance_child DATABASE [FILE...]
// prints "first" and then "received: a|b" for each later start, or
// "handed over" (exit 0), or the error (exit 2).
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        return 3;
    }
    const QString database = arguments.takeFirst();
    QTextStream out(stdout);
    quillarium::platform::SingleInstance instance(database, 3000);
    QString error;
    switch (instance.start(arguments, &error)) {
    case quillarium::platform::SingleInstance::Role::HandedOver:
        out << "handed over\n";
        return 0;
    case quillarium::platform::SingleInstance::Role::Failed:
        out << error << '\n';
        return 2;
    case quillarium::platform::SingleInstance::Role::First:
        break;
    }
    out << "first\n";
    out.flush();
    instance.setHandler([&out](const QStringList& files) {
        out << "received: " << files.join(QLatin1Char('|')) << '\n';
        out.flush();
    });
    return QCoreApplication::exec();
}
