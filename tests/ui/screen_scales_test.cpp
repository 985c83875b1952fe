// The window and the period's dates on real screens and scales: the tests of
// the first window and of typed dates run again in a process of their own on
// an offscreen screen of that size and scale, as the program meets a laptop at
// 125 % or a large screen at 200 %.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <string>

namespace soleprop {
namespace {

TEST(ScreenScales, TheFirstWindowAndTypedDatesAtEachScale) {
  if (!qEnvironmentVariableIsEmpty("TAMERIX_TEST_SCALE")) GTEST_SKIP() << "already at a scale";
  struct Case {
    int width;
    int height;
    const char* scale;
  };
  const Case cases[] = {{1366, 768, "1.25"}, {1920, 1080, "1.5"}, {2560, 1440, "2"}};
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " + c.scale);
    // The offscreen platform's screen, in device pixels, at the scale a desktop sets.
    const QString config = folder.filePath(QStringLiteral("screen-%1.json").arg(c.width));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const int dpi = static_cast<int>(96 * QByteArray(c.scale).toDouble());
    file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                              "\"logicalDpi\": %3, \"logicalBaseDpi\": 96, \"dpr\": 1}]}")
                   .arg(c.width)
                   .arg(c.height)
                   .arg(dpi)
                   .toUtf8());
    file.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TAMERIX_TEST_SCALE"), QString::fromLatin1(c.scale));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=MainWindow.TheFirstWindowFitsItsOwnScreen:"
                                "MainWindow.TheFirstSizeFitsTheScreenAndKeepsTheSmallestSize:"
                                "TypedDates.ThePeriodIsTheDateTyped")});
    ASSERT_TRUE(child.waitForFinished(-1));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 3 tests.")) << output.toStdString();
  }
}

}  // namespace
}  // namespace soleprop
