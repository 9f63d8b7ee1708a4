#include "engine/output/text_packages.h"

#include <string>
#include <utility>

#include "text/utf8.h"

namespace pw::engine {

namespace {

class TextPackage final : public RowPackage {
public:
    TextPackage(std::unique_ptr<PackageOutput> output, Encoding encoding, int ansiCodePage,
                bool copyBytes, std::size_t bufferSize)
        : writer_(std::move(output), encoding, ansiCodePage, copyBytes, bufferSize) {}

    const std::string& path() const override { return writer_.path(); }
    void WriteHeader(HeldBytes& header) override;
    void WriteRow(std::string_view row) override { writer_.WriteLine(row); }
    void WriteText(std::string_view piece) override { writer_.WriteText(piece); }
    void EndRow() override { writer_.WriteBreak(); }
    std::uint64_t size() const override { return writer_.size(); }
    std::size_t breakSize() const override { return writer_.breakSize(); }
    void MoveOpenRowTo(RowPackage& next) override {
        // A form makes packages of its own kind only.
        writer_.MoveOpenLineTo(static_cast<TextPackage&>(next).writer_);
    }
    void Close() override { writer_.Close(); }
    void Abandon() override { writer_.Abandon(); }
    bool removed() const override { return writer_.removed(); }
    std::uint64_t replacedCharacters() const override { return writer_.replacedCharacters(); }
    PackageWriter* lines() override { return &writer_; }

private:
    PackageWriter writer_;  // held here, one step nearer each row
};

void TextPackage::WriteHeader(HeldBytes& header) {
    // The text goes in whole characters, while a piece of the held bytes may end inside one:
    // the first bytes of a character cut short wait for the next.
    std::string carry;
    header.Read([&](std::string_view piece) {
        std::string joined;
        if (!carry.empty()) {
            joined = std::move(carry) + std::string(piece);
            piece = joined;
        }
        const std::size_t cut = WholeCharactersLength(piece);
        carry.assign(piece.substr(cut));
        writer_.WriteText(piece.substr(0, cut));
    });
    writer_.WriteText(carry);
    writer_.WriteBreak();
    writer_.EndHeader();
}

}  // namespace

std::unique_ptr<RowPackage> TextPackages::Open(std::unique_ptr<PackageOutput> output) {
    return std::make_unique<TextPackage>(std::move(output), encoding_, ansiCodePage_, copyBytes_,
                                         bufferSize_);
}

}  // namespace pw::engine
