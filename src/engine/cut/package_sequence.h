#pragma once
// The packages of a run, fed rows (whole, or in pieces): the first row is kept as the header
// when there is one, each package is opened when its first data row arrives (a header alone
// opens none), begins with the repeated header, and is closed when it holds the rows asked for
// or when the next row would make it larger than the size limit. A row larger than the limit goes alone into a package of its own.
// What a package is made of is its form's (RowPackages: text, or workbooks).
//
// Whatever fails, the packages hold whole rows in input order and none is left without a row: a
// package that failed is cut back to its last whole row by its writer, a row on its way to the
// next package stays in the full one until it has arrived, and Abandon() takes back the row
// being written.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "text/encodings.h"
#include "engine/output/held_bytes.h"
#include "engine/output/package_name_template.h"
#include "engine/output/package_writer.h"
#include "engine/output/row_package.h"

namespace pw::engine {

class SplitObserver;

struct PackageRules {
    std::string folder;
    PackageNames naming;    // {name}: "<base>" or "Output"
    std::string extension;
    std::int64_t rowsPerPackage = 0;  // below 1: no row limit
    // Equal parts: after this many packages, each holds one row less than rowsPerPackage; and
    // Finish adds empty packages (with the repeated header) until there are leastPackages, when
    // the input has a data row.
    std::int64_t largerPackages = 0;
    std::int64_t maxBytes = 0;        // below 1: no size limit
    bool firstRowHeader = false;
    bool repeatHeader = false;
    Encoding encoding = Encoding::Utf8;
    int ansiCodePage = 1252;
    bool copyBytes = false;  // rows already hold the package's bytes
    size_t bufferSize = PackageWriter::kDefaultBufferSize;
    // Where the packages go; none: plain files. Must outlive the sequence.
    PackageOutputs* outputs = nullptr;
    std::int64_t leastPackages = 0;
    // The packages' form; none: text packages in the encoding above. Must outlive the sequence.
    // A form without a size limit (workbooks) is given none.
    RowPackages* form = nullptr;
};

class PackageSequence {
public:
    PackageSequence(PackageRules rules, SplitObserver& observer);
    ~PackageSequence();
    PackageSequence(const PackageSequence&) = delete;
    PackageSequence& operator=(const PackageSequence&) = delete;

    // A piece of a row; complete: it ends the row. The common case, a whole row with no size
    // limit and the header behind, is written here at once.
    void Add(std::string_view piece, bool complete) {
        if (complete && !rowOpen_ && rules_.maxBytes < 1 && rowsInPackage_ != 0 && lines_) {
            ++rowsRead_;
            lines_->WriteLine(piece);
            if (++rowsInPackage_ == rules_.rowsPerPackage) ClosePackage();
            return;
        }
        AddSlow(piece, complete);
    }
    // True between the first and the last piece of a row.
    bool rowOpen() const { return rowOpen_; }
    // Ends a row the input left open (its last line had no end), closes the open package, and
    // lets the outputs report what is still pending (PackageOutputs::Finish).
    // stopped: the input was not read to its end (no empty packages are added then).
    void Finish(bool stopped = false);
    // After a failure or a stop: takes the row being written back out of its package, then
    // closes it (discarding it when that leaves it without a row), so that the packages hold
    // whole rows only. Throws SplitError when that fails too (the user then hears of the lost
    // rows); a package whose writing already failed has been cut back by its writer.
    void Abandon();

    std::int64_t packagesWritten() const { return packagesWritten_; }
    // Packages a damaged input may take back (RemovePackagesAfter): the first `count` written are
    // whole for good, so their names are forgotten.
    void ConfirmPackages(std::int64_t count);
    // After Abandon: removes the packages written after the first `keep` (they hold rows that were
    // never whole). Returns how many it removed; a file it cannot remove stays counted.
    std::int64_t RemovePackagesAfter(std::int64_t keep);
    std::int64_t rowsRead() const { return rowsRead_; }
    // Characters written as "?" because the packages' code page cannot hold them.
    std::uint64_t replacedCharacters() const {
        return replaced_ + (lines_ ? lines_->replacedCharacters() : 0);
    }

private:
    void AddSlow(std::string_view piece, bool complete);
    void EndRow();
    // A new package, with the repeated header when there is one.
    std::unique_ptr<RowPackage> NewPackage();
    // The open row goes on to a new package, which becomes the open one, the full one closed.
    void MoveRowToNextPackage();
    void ClosePackage();
    void NextNumber();
    // After a failure elsewhere, which is the one reported: the package takes back its open
    // row and goes when it holds none (PackageWriter::Abandon), then is released.
    void GiveUp(std::unique_ptr<RowPackage>& package) noexcept;
    // Forgets a package that is done with, counting it out when it went.
    void Release(std::unique_ptr<RowPackage>& package);
    // A package that went: counted out, its name forgotten.
    void Forget();

    PackageRules rules_;
    PackageNameTemplate pattern_;
    // The package's path in the folder.
    std::string PathOf(std::int64_t number) const;
    SplitObserver& observer_;
    std::unique_ptr<PackageOutputs> plainFiles_;  // the outputs when the rules name none
    PackageOutputs& outputs_;
    std::unique_ptr<RowPackages> textPackages_;  // the form when the rules name none
    RowPackages& form_;
    std::unique_ptr<RowPackage> package_;  // the open package, if any
    PackageWriter* lines_ = nullptr;        // its lines(), if any
    std::int64_t packageNumber_ = 1;
    std::int64_t packagesWritten_ = 0;
    std::int64_t rowsInPackage_ = 0;
    std::int64_t rowsRead_ = 0;  // rows begun, the header included
    std::uint64_t replaced_ = 0;  // replacedCharacters() of the packages done with
    bool headerPending_;         // the next row is the header
    bool inHeader_ = false;      // the open row is the header
    bool rowOpen_ = false;
    // The paths of the packages written after the first confirmed_, in order.
    std::deque<std::string> unconfirmed_;
    std::int64_t confirmed_ = 0;
    // The header row to repeat, as the rows come (without its line break): in memory, or in a
    // temporary file when it is long.
    HeldBytes header_;
};

}  // namespace pw::engine
