// The results window's exports, "Copy as table" and the pictures kept beside the text.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QXmlStreamReader>

#include "core/results_tables.h"
#include "results/results_export.h"
#include "results/results_window.h"
#include "tests/support/gui_test.h"
#include "tests/support/scripted_dialogs.h"

namespace qora {
namespace {

using test::Find;
using Rows = std::vector<std::vector<std::string>>;

QByteArray ReadBytes(const QString& fileName) {
  QFile file(fileName);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
  return file.readAll();
}

QString FixtureText(const char* name) {
  QString text = QString::fromUtf8(ReadBytes(QStringLiteral(QORA_FIXTURES_DIR "/") + QString::fromLatin1(name)));
  text.remove(QLatin1Char('\r'));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}

// What an XML document's tables hold: for every `table` element its `row`s, for every row the
// text inside each cell, and how many `picture` elements there are.
struct XmlTables {
  std::vector<Rows> tables;
  int pictures = 0;
  std::vector<QString> pictureSources;
  QStringList paragraphs;
};

XmlTables ReadXmlTables(const QByteArray& xml, const QString& table, const QString& row, const QStringList& cells,
                        const QString& picture, const QString& paragraph) {
  XmlTables found;
  QXmlStreamReader reader(xml);
  std::string cellText;
  QString paragraphText;
  int inCell = 0;
  int inParagraph = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    const QString name = reader.qualifiedName().toString();
    if (reader.isStartElement()) {
      if (name == table) found.tables.emplace_back();
      if (name == row && !found.tables.empty()) found.tables.back().emplace_back();
      if (cells.contains(name)) {
        ++inCell;
        cellText.clear();
      }
      if (name == picture) {
        ++found.pictures;
        const QXmlStreamAttributes attributes = reader.attributes();
        found.pictureSources.push_back(attributes.hasAttribute(QStringLiteral("src"))
                                           ? attributes.value(QStringLiteral("src")).toString()
                                           : attributes.value(QStringLiteral("xlink:href")).toString());
      }
      if (name == paragraph && inCell == 0) {
        ++inParagraph;
        paragraphText.clear();
      }
    } else if (reader.isCharacters()) {
      if (inCell > 0) cellText += reader.text().toString().toStdString();
      if (inParagraph > 0) paragraphText += reader.text();
    } else if (reader.isEndElement()) {
      if (cells.contains(name)) {
        --inCell;
        found.tables.back().back().push_back(cellText);
      }
      if (name == paragraph && inParagraph > 0) {
        --inParagraph;
        found.paragraphs << paragraphText;
      }
    }
  }
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << " at line " << reader.lineNumber();
  return found;
}

// The tables the results text holds, each with its heading and body rows.
std::vector<Rows> TablesOf(const QString& text) {
  std::vector<Rows> tables;
  for (const ResultsPiece& piece : ParseResultsText(text.toStdString())) {
    if (piece.kind == ResultsPiece::Kind::Table) tables.push_back(piece.Table.Rows);
  }
  return tables;
}

std::vector<Rows> Trimmed(std::vector<Rows> tables) {
  for (Rows& table : tables) {
    for (auto& row : table) {
      for (std::string& cell : row) cell = QString::fromStdString(cell).trimmed().toStdString();
    }
  }
  return tables;
}

QByteArray SmallPng() {
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

const QByteArray SmallSvg = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"6\" height=\"4\"><rect width=\"6\" height=\"4\" fill=\"red\"/></svg>\n");

class ResultsExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    window_.show();
    memo_ = Find<QPlainTextEdit>(&window_, QStringLiteral("Memo1"));
    memo_->setPlainText(FixtureText("results_every_block.txt"));
    memo_->document()->setModified(true);
  }

  QString pathOf(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }

  void placeCaret(int line) {
    memo_->setTextCursor(QTextCursor(memo_->document()->findBlockByNumber(line)));
  }

  QTemporaryDir folder_;
  TResults window_;
  QPlainTextEdit* memo_ = nullptr;
};

TEST_F(ResultsExportTest, HtmlHoldsOneTablePerBlockAndTheKeptPictureInSvg) {
  // The fixture's own marker has no picture kept beside it, so it stays a line of text.
  const int id = window_.AddResultsPicture(QStringLiteral("Mosaic of A | B"), SmallPng(), SmallSvg);
  EXPECT_EQ(id, 2) << "the fixture already uses picture 1";
  ASSERT_TRUE(window_.ExportResults(pathOf("paper.html")));

  const XmlTables html = ReadXmlTables(ReadBytes(pathOf("paper.html")), QStringLiteral("table"), QStringLiteral("tr"),
                                       {QStringLiteral("td"), QStringLiteral("th")}, QStringLiteral("img"),
                                       QStringLiteral("p"));
  const std::vector<Rows> expected = TablesOf(window_.text());
  EXPECT_EQ(expected.size(), 15u);
  EXPECT_EQ(html.tables, expected);
  ASSERT_EQ(html.pictures, 1);
  const QString prefix = QStringLiteral("data:image/svg+xml;base64,");
  ASSERT_TRUE(html.pictureSources[0].startsWith(prefix));
  EXPECT_EQ(QByteArray::fromBase64(html.pictureSources[0].mid(prefix.size()).toLatin1()), SmallSvg);
  EXPECT_TRUE(html.paragraphs.contains(QStringLiteral("Yule's Q = .818")));
  EXPECT_TRUE(html.paragraphs.filter(QStringLiteral("[Picture 1: Mosaic of Sex")).size() == 1);
  EXPECT_TRUE(html.paragraphs.filter(QStringLiteral("[Picture 2")).isEmpty()) << "the kept picture replaces its line";
}

TEST_F(ResultsExportTest, OpenDocumentIsAZipWhoseContentHoldsOneTablePerBlockAndThePicture) {
  window_.AddResultsPicture(QStringLiteral("Mosaic of A | B"), SmallPng(), SmallSvg);
  ASSERT_TRUE(window_.ExportResults(pathOf("paper.odt")));

  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), pathOf("paper.odt"), QStringLiteral("content.xml")});
  ASSERT_TRUE(unzip.waitForFinished(30000));
  ASSERT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardError().toStdString();
  const XmlTables odt =
      ReadXmlTables(unzip.readAllStandardOutput(), QStringLiteral("table:table"), QStringLiteral("table:table-row"),
                    {QStringLiteral("table:table-cell")}, QStringLiteral("draw:image"), QStringLiteral("text:p"));
  // The writer keeps a cell's blanks at its ends as elements of their own, not as text.
  EXPECT_EQ(Trimmed(odt.tables), Trimmed(TablesOf(window_.text())));
  ASSERT_EQ(odt.pictures, 1);

  QProcess picture;
  picture.start(QStringLiteral("unzip"), {QStringLiteral("-p"), pathOf("paper.odt"), odt.pictureSources[0]});
  ASSERT_TRUE(picture.waitForFinished(30000));
  EXPECT_EQ(QImage::fromData(picture.readAllStandardOutput(), "PNG").size(), QSize(6, 4));
}

TEST_F(ResultsExportTest, MenuExportWritesTheChosenFormatAndLeavesTheResultsOwnState) {
  test::ScriptedDialogs boxes;
  boxes.expectSaveFile(pathOf("paper.tex"));
  Find<QAction>(&window_, QStringLiteral("FileExportAs1"))->trigger();
  EXPECT_EQ(QString::fromUtf8(ReadBytes(pathOf("paper.tex"))),
            QString::fromUtf8(ReadBytes(QStringLiteral(QORA_FIXTURES_DIR "/results_every_block.tex"))));
  EXPECT_EQ(boxes.shown().at(0).text, QStringLiteral("Export results"));
  EXPECT_EQ(boxes.shown().at(0).request.defaultSuffix, QStringLiteral("html"));

  boxes.expectSaveFile(pathOf("paper.md"));
  Find<QAction>(&window_, QStringLiteral("FileExportAs1"))->trigger();
  EXPECT_EQ(boxes.shown().at(1).request.defaultSuffix, QStringLiteral("tex")) << "the last format is offered again";
  EXPECT_EQ(ReadBytes(pathOf("paper.md")),
            ReadBytes(QStringLiteral(QORA_FIXTURES_DIR "/results_every_block.md")));

  EXPECT_TRUE(window_.isModified()) << "an export is not a save";
  EXPECT_TRUE(window_.resultsFileName().isEmpty());
  EXPECT_EQ(window_.windowTitle(), QStringLiteral("QORA Results"));
}

TEST_F(ResultsExportTest, RefusedExportsAreShownAndWriteNothing) {
  test::ScriptedDialogs boxes;
  boxes.expectMessage();
  EXPECT_FALSE(window_.ExportResults(pathOf("paper.txt")));
  EXPECT_TRUE(boxes.lastText().contains(QStringLiteral(".html, .odt, .md or .tex"))) << boxes.lastText().toStdString();
  EXPECT_FALSE(QFile::exists(pathOf("paper.txt")));

  boxes.expectMessage();
  EXPECT_FALSE(window_.ExportResults(pathOf("no such folder/paper.html")));
  EXPECT_TRUE(boxes.lastText().contains(QStringLiteral("paper.html"))) << boxes.lastText().toStdString();
  EXPECT_TRUE(window_.isModified());
}

TEST_F(ResultsExportTest, CopyAsTablePutsHtmlAndTabbedTextOnTheClipboard) {
  QApplication::clipboard()->clear();
  placeCaret(4);  // a line of the import's block, under its caption "Imported ..."
  Find<QAction>(&window_, QStringLiteral("EditCopyAsTable1"))->trigger();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->hasHtml());
  ASSERT_TRUE(data->hasText());
  const QStringList lines = window_.text().split(QLatin1Char('\n'));
  EXPECT_EQ(data->text(), lines.mid(2, 9).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  XmlTables html = ReadXmlTables(data->html().toUtf8(), QStringLiteral("table"), QStringLiteral("tr"),
                                 {QStringLiteral("td"), QStringLiteral("th")}, QStringLiteral("img"), QStringLiteral("p"));
  ASSERT_EQ(html.tables.size(), 1u);
  EXPECT_EQ(html.tables[0][0], (std::vector<std::string>{"Factors:", "sex", "vote_&_party"}));

  // Selected lines go as they are: here two tables and the paragraph between them.
  QTextCursor cursor(memo_->document()->findBlockByNumber(4));
  cursor.setPosition(memo_->document()->findBlockByNumber(21).position(), QTextCursor::KeepAnchor);
  memo_->setTextCursor(cursor);
  window_.CopyAsTableExecute();
  data = QApplication::clipboard()->mimeData();
  EXPECT_EQ(data->text(), lines.mid(4, 17).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))
      << "a selection that ends at the start of a line leaves that line out";
  html = ReadXmlTables(data->html().toUtf8(), QStringLiteral("table"), QStringLiteral("tr"),
                       {QStringLiteral("td"), QStringLiteral("th")}, QStringLiteral("img"), QStringLiteral("p"));
  EXPECT_EQ(html.tables.size(), 3u);

  // On an empty line there is nothing to copy.
  QApplication::clipboard()->setText(QStringLiteral("kept"));
  placeCaret(1);
  window_.CopyAsTableExecute();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(ResultsExportTest, PopupMenuOffersCopyAsTableAfterCopy) {
  std::unique_ptr<QMenu> menu(window_.PopupMenu(QPoint(5, 5)));
  const QList<QAction*> actions = menu->actions();
  const auto at = std::find(actions.begin(), actions.end(), Find<QAction>(&window_, QStringLiteral("EditCopyAsTable1")));
  ASSERT_NE(at, actions.end());
  ASSERT_NE(at, actions.begin());
  EXPECT_EQ((*(at - 1))->objectName(), QStringLiteral("edit-copy"));
}

TEST_F(ResultsExportTest, PicturesTakeUnusedNumbersAndGoWithTheTextTheyBelongTo) {
  window_.AddResultsLine(QStringLiteral("[Picture 5]"));
  EXPECT_EQ(window_.AddResultsPicture(QStringLiteral("Mosaic"), SmallPng(), SmallSvg), 6);
  EXPECT_TRUE(window_.text().endsWith(QStringLiteral("\n[Picture 6: Mosaic]")));
  EXPECT_EQ(window_.pictures().size(), 1u);

  test::ScriptedDialogs boxes;
  boxes.expectConfirm(ui::Answer::No);
  window_.ClearWindowExecute();
  EXPECT_TRUE(window_.pictures().empty());
  EXPECT_EQ(window_.AddResultsPicture(QStringLiteral("Mosaic"), SmallPng(), SmallSvg), 7)
      << "a number once given is not given again";
}

}  // namespace
}  // namespace qora
