#include "results/results_odt.h"

#include <QBuffer>
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>
#include <QUrl>

#include "ui/dialogs.h"

namespace qora {

namespace {

// Builds the document at its end, one piece after another.
class OdtBuilder {
 public:
  OdtBuilder() : cursor_(&document_) {
    bold_.setFontWeight(QFont::Bold);
    right_.setAlignment(Qt::AlignRight);
    // One edit for the whole document: without it every table makes the document scan all
    // its frames again, and thousands of tables take seconds.
    document_.setUndoRedoEnabled(false);
    cursor_.beginEditBlock();
  }

  void Paragraph(const QString& text, const QTextCharFormat& format) {
    NewBlock();
    cursor_.insertText(text, format);
  }

  void Table(const ResultsTable& table) {
    if (!table.Caption.empty()) Paragraph(ui::qs(table.Caption), bold_);
    if (table.Rows.empty() || table.Columns == 0) return;
    QTextTableFormat format;
    format.setBorder(0.5);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setCellSpacing(0);
    format.setCellPadding(3);
    format.setHeaderRowCount(table.HasHeading ? 1 : 0);
    QTextTable* grid = cursor_.insertTable(static_cast<int>(table.Rows.size()), static_cast<int>(table.Columns), format);
    for (std::size_t r = 0; r < table.Rows.size(); ++r) {
      const bool heading = table.HasHeading && r == 0;
      for (std::size_t c = 0; c < table.Columns; ++c) {
        const std::string& text = table.Rows[r][c];
        if (text.empty()) continue;
        QTextCursor cell = grid->cellAt(static_cast<int>(r), static_cast<int>(c)).firstCursorPosition();
        if (table.NumberColumns[c]) cell.setBlockFormat(right_);
        cell.insertText(ui::qs(text), heading ? bold_ : plain_);
      }
    }
    cursor_.movePosition(QTextCursor::End);
    fresh_ = true;
  }

  void Picture(int id, const ResultsPicture& picture) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(picture.Png.data()), static_cast<int>(picture.Png.size()),
                            "PNG")) {
      Paragraph(ui::qs(PictureMarkerLine(id, picture.Title)), plain_);
      return;
    }
    const QString name = QStringLiteral("picture%1.png").arg(id);
    document_.addResource(QTextDocument::ImageResource, QUrl(name), image);
    NewBlock();
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(image.width());
    format.setHeight(image.height());
    cursor_.insertImage(format);
    Paragraph(ui::qs(picture.Title), plain_);
  }

  QByteArray Written() {
    cursor_.endEditBlock();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(&document_)) return {};
    return buffer.data();
  }

  const QTextCharFormat& plain() const { return plain_; }

 private:
  // The document starts with one empty block, and one follows every table: the next piece
  // takes it rather than leaving an empty paragraph.
  void NewBlock() {
    if (fresh_) {
      cursor_.setBlockFormat(QTextBlockFormat());
    } else {
      cursor_.insertBlock(QTextBlockFormat(), plain_);
    }
    fresh_ = false;
  }

  QTextDocument document_;
  QTextCursor cursor_;
  bool fresh_ = true;
  QTextCharFormat plain_;
  QTextCharFormat bold_;
  QTextBlockFormat right_;
};

}  // namespace

QByteArray ResultsOdt(const QString& text, const ResultsPictures& pictures) {
  OdtBuilder builder;
  for (const ResultsPiece& piece : ParseResultsText(ui::ss(text))) {
    switch (piece.kind) {
      case ResultsPiece::Kind::Table:
        builder.Table(piece.Table);
        break;
      case ResultsPiece::Kind::Picture:
        if (const auto kept = pictures.find(piece.PictureId); kept != pictures.end()) {
          builder.Picture(piece.PictureId, kept->second);
          break;
        }
        [[fallthrough]];
      case ResultsPiece::Kind::Paragraph:
        builder.Paragraph(ui::qs(piece.Text), builder.plain());
        break;
    }
  }
  return builder.Written();
}

}  // namespace qora
