/*
 * Builds the help text anew on each call by walking the method and option tables, so that a key or
 * default changed there shows up here without an edit. options_part writes the body both public
 * functions share, and each of them adds its own description of the result. keys_described_by
 * sends one function's keys through the same filter and layout. Defaults are printed as Python
 * objects, so the interpreter must be running.
 */
#include "decomposition/options_help.hpp"

#include "capi/error.hpp"
#include "capi/ops.hpp"
#include "vocabulary/methods.hpp"
#include "vocabulary/names.hpp"
#include "vocabulary/options.hpp"

namespace sifta {
namespace {

std::string line(int indent, const std::string& text) { return std::string(indent, ' ') + text + "\n"; }

// "MaxNumIMFs=10, ...": the keys the method reads that kSifta fills in, with
// its defaults, or (filled false) PyEMD's EMD options, with PyEMD's.
std::string defaults_of(const Method& m, bool filled) {
    std::string listed;
    for (const OptionKey& row : option_keys) {
        // A method's keys are split by `filled` over two calls, so one call alone does not list
        // all that it reads.
        if (!row.read_by(m) || row.filled != filled) continue;
        listed += (listed.empty() ? "" : ", ") + std::string(row.key.text) + "=" +
                  utf8(steal(PyObject_Repr(row.fallback.make().ptr())));
    }
    return listed;
}

// A key's help at `indent`: "- 'key': " and its line in Chinese, then its
// English line (when it has one) two columns further in.
std::string key_lines(const OptionKey& row, int indent) {
    // The Chinese text is joined without a test, so each row a filter lets through must have one;
    // only the English may be null.
    const std::string zh = line(indent, "- '" + std::string(row.key.text) + "': " + row.help.zh);
    return row.help.en ? zh + line(indent + 2, row.help.en) : zh;
}

// Rows come out in table order, whatever `pick` tests; no match gives an empty string.
template <class Pick>
std::string keys_where(int indent, Pick&& pick) {
    std::string text;
    for (const OptionKey& row : option_keys) {
        if (pick(row)) text += key_lines(row, indent);
    }
    return text;
}

// Compares addresses, not text: a key is identified by its one Name object.
bool batch_key(const OptionKey& row) { return &row.key == &names::progress || &row.key == &names::client; }

std::string options_part(bool batch) {
    std::string text = line(4, "补充说明 / Notes (from the option table):") +
                       line(4, "各方法读取的选项及 kSifta 的默认值 / The keys each method reads, with kSifta's defaults:");
    for (const Method& m : methods) {
        text += line(4, "- " + std::string(m.name.text) + ": " + defaults_of(m, true));
        // Empty for a method that reads no unfilled key; its second line is then left out.
        const std::string emd = defaults_of(m, false);
        if (!emd.empty())
            text +=
                line(6, "PyEMD 的 EMD 选项，不给出时用 PyEMD 的默认值 / PyEMD's EMD options, PyEMD's defaults: " + emd);
    }
    text += line(4, "选项的含义 / What the keys do:");
    // Keys read by no decomposition method are left out here, and general ones wait for the next
    // section.
    text += keys_where(4, [](const OptionKey& row) { return !row.general() && row.read_by_a_method(); });
    text += line(4, "每种方法都接受 / Every method accepts:");
    text += keys_where(4, [&](const OptionKey& row) { return row.general() && (batch || !batch_key(row)); });
    text +=
        line(4, "方法不读取的键被忽略，并给出一次警告。/ Keys the method does not read are ignored, with one warning.");
    return text;
}

const char* const result_zh =
    "返回值: imf 为 (模态数, 样本数) 的数组，频率从高到低，最后一行是残差：EMD、EEMD、CEEMD、CEEMDAN、ICEEMDAN 的趋势项，"
    "EWT 与 VMD 的最低频模态；elapsedTime 为分解用时（秒）；reconError = data - imf.sum(axis=0)，与 data 等长。";
const char* const result_en =
    "The result: imf is an array of (modes, samples), highest frequency first, the last row the residual: the trend "
    "for EMD, EEMD, CEEMD, CEEMDAN and ICEEMDAN, the lowest mode for EWT and VMD; elapsedTime is the decomposition's "
    "time in seconds; reconError = data - imf.sum(axis=0), one value per sample.";

}  // namespace

std::string keys_described_by(const Name& function, int indent) {
    return keys_where(indent, [&](const OptionKey& row) { return row.described_by() == &function && row.help.zh; });
}

std::string kSifta_options_help() {
    return options_part(false) + line(4, result_zh) + line(4, result_en) + line(0, "");
}

std::string kSiftaMany_options_help() {
    return options_part(true) + line(4, "返回值: 列表，每个信号一个 (imf, elapsedTime, reconError)，其含义同 kSifta。") +
           line(4, "The result: a list with one (imf, elapsedTime, reconError) for each signal, as kSifta returns it.") +
           line(0, "");
}

}  // namespace sifta
