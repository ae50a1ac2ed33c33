/*
 * Tests exportChartPDF, which copies a project's PDF into a chosen folder under the same file
 * name. The fixture gives every test a fresh temporary tree, with Project/Song.pdf holding "new
 * chart" and an empty Target folder. The tests check the copy's contents and that a failing export
 * throws ChartExportError while leaving any earlier file in place and no extra entries behind.
 * They also cover exporting onto the source file itself and a folder that blocks the name.
 */
#include "library/ChartPDFExport.h"

#include "FileSizeLimit.h"
#include "LibraryTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace brisola;
using test::readAll;
using test::writeFile;

namespace {

struct ExportFixture : ::testing::Test {
    // Declared before the path members, so it already exists when their initialisers call
    // filePath.
    QTemporaryDir dir;
    QString project = dir.filePath(QStringLiteral("Project"));
    QString target = dir.filePath(QStringLiteral("Target"));
    QString pdf = QDir(project).filePath(QStringLiteral("Song.pdf"));

    void SetUp() override
    {
        writeFile(pdf, "new chart");
        QDir().mkpath(target);
    }
    QString exported() const { return QDir(target).filePath(QStringLiteral("Song.pdf")); }
    QStringList targetEntries() const
    {
        // Hidden entries are listed too, so a leftover dot-named temporary file would also fail
        // the comparisons.
        return QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

} // namespace

TEST_F(ExportFixture, copiesThePDFUnderItsOwnNameAndReplacesAnExistingFile)
{
    exportChartPDF(pdf, target);
    EXPECT_EQ(readAll(exported()), "new chart");

    writeFile(pdf, "second version");
    exportChartPDF(pdf, target);
    EXPECT_EQ(readAll(exported()), "second version");
    EXPECT_EQ(targetEntries(), QStringList{QStringLiteral("Song.pdf")}) << "no temporary file is left";
}

TEST_F(ExportFixture, aReadOnlyFolderFailsWithItsReasonAndKeepsTheOldFile)
{
    // Permission bits do not stop the superuser, so the failure this test needs cannot happen as
    // root.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    writeFile(exported(), "old chart");
    // Read and search only: the folder can be listed, but no file in it can be created or
    // replaced.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    try {
        exportChartPDF(pdf, target);
        ADD_FAILURE() << "the export reported success";
    } catch (const ChartExportError &error) {
        EXPECT_TRUE(error.text().contains(QStringLiteral("could not be saved")))
            << error.text().toStdString();
    }
    // Write access is restored before the checks so the temporary folder can still be removed
    // afterwards.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readAll(exported()), "old chart");
    EXPECT_EQ(targetEntries(), QStringList{QStringLiteral("Song.pdf")});
}

TEST_F(ExportFixture, aCopyThatFailsHalfwayKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    writeFile(exported(), "old");
    writeFile(pdf, QByteArray(4096, 'x'));
    {
        // The 4096-byte source is larger than the 1024 given here. The export runs inside this
        // block, so the limit has ended before the checks read and list files.
        const test::FileSizeLimit diskFull(1024);
        EXPECT_THROW(exportChartPDF(pdf, target), ChartExportError);
    }
    EXPECT_EQ(readAll(exported()), "old");
    EXPECT_EQ(targetEntries(), QStringList{QStringLiteral("Song.pdf")});
}

TEST_F(ExportFixture, exportingIntoTheProjectsOwnFolderKeepsThePDF)
{
    exportChartPDF(pdf, project);
    EXPECT_EQ(readAll(pdf), "new chart");
    // Hidden files are listed as well, so a temporary copy left beside the source would show up.
    EXPECT_EQ(QDir(project).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Song.pdf")});

    // The same folder reached through a link is still the same file.
    const QString link = dir.filePath(QStringLiteral("Link"));
    // A symbolic link to the project folder must still be recognised as the same file, so the PDF
    // is not copied onto itself.
    ASSERT_TRUE(QFile::link(project, link));
    exportChartPDF(pdf, link);
    EXPECT_EQ(readAll(pdf), "new chart");
}

TEST_F(ExportFixture, aDirectoryInTheWayIsRefusedWithAClearMessage)
{
    // Makes a folder named Song.pdf where the export wants to put its file.
    QDir().mkpath(exported());
    try {
        exportChartPDF(pdf, target);
        ADD_FAILURE() << "the export reported success";
    } catch (const ChartExportError &error) {
        EXPECT_EQ(
            error.text(),
            QStringLiteral(
                "“Song.pdf” could not be saved because a folder of that name is in the chosen folder."));
    }
    EXPECT_TRUE(QFileInfo(exported()).isDir());
}

TEST_F(ExportFixture, aMissingSourceIsReportedAndWritesNothing)
{
    QFile::remove(pdf);
    EXPECT_THROW(exportChartPDF(pdf, target), ChartExportError);
    // Nothing is created in the target, not even a temporary file.
    EXPECT_TRUE(targetEntries().isEmpty());
}
