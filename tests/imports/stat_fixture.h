#pragma once
// Writes small SPSS, Stata and SAS transport files with ReadStat's own writer, so that every
// fixture of the import tests is made by the test that reads it.

#include <readstat.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace qora::testing_support {

struct StatVariable {
  std::string name;
  bool isString = false;
  std::vector<std::pair<double, std::string>> labels;  // numeric codes only
  std::vector<double> userMissing;                      // SPSS only
  std::string label;
  bool isFileWeight = false;  // SPSS only
};

struct Missing {};
struct TaggedMissing {  // Stata's .a to .z
  char tag = 'a';
};
using StatValue = std::variant<double, std::string, Missing, TaggedMissing>;

enum class StatFormat { Sav, Dta, Por, Xpt };

// `formatVersion` 0 takes the writer's default version of the format.
inline void WriteStatFile(const std::string& fileName, StatFormat format, const std::vector<StatVariable>& variables,
                          const std::vector<std::vector<StatValue>>& rows, long formatVersion = 0) {
  FILE* out = std::fopen(fileName.c_str(), "wb");
  if (out == nullptr) throw std::runtime_error("cannot create " + fileName);
  readstat_writer_t* writer = readstat_writer_init();
  readstat_set_data_writer(writer, [](const void* data, size_t length, void* context) -> ssize_t {
    return static_cast<ssize_t>(std::fwrite(data, 1, length, static_cast<FILE*>(context)));
  });
  const bool spss = format == StatFormat::Sav || format == StatFormat::Por;
  std::vector<readstat_variable_t*> added;
  for (const StatVariable& v : variables) {
    readstat_variable_t* variable =
        readstat_add_variable(writer, v.name.c_str(), v.isString ? READSTAT_TYPE_STRING : READSTAT_TYPE_DOUBLE,
                              v.isString ? 40 : 0);
    if (!v.label.empty()) readstat_variable_set_label(variable, v.label.c_str());
    if (!v.labels.empty()) {
      const std::string setName = "labels_" + v.name;
      readstat_label_set_t* set = readstat_add_label_set(
          writer, spss ? READSTAT_TYPE_DOUBLE : READSTAT_TYPE_INT32, setName.c_str());
      for (const auto& [code, text] : v.labels) {
        if (spss) {
          readstat_label_double_value(set, code, text.c_str());
        } else {
          readstat_label_int32_value(set, static_cast<int32_t>(code), text.c_str());
        }
      }
      readstat_variable_set_label_set(variable, set);
    }
    for (const double value : v.userMissing) readstat_variable_add_missing_double_value(variable, value);
    if (v.isFileWeight) readstat_writer_set_fweight_variable(writer, variable);
    added.push_back(variable);
  }
  const auto check = [&](readstat_error_t error) {
    if (error != READSTAT_OK) throw std::runtime_error(std::string("ReadStat writer: ") + readstat_error_message(error));
  };
  if (formatVersion != 0) check(readstat_writer_set_file_format_version(writer, static_cast<uint8_t>(formatVersion)));
  const auto rowCount = static_cast<long>(rows.size());
  switch (format) {
    case StatFormat::Sav: check(readstat_begin_writing_sav(writer, out, rowCount)); break;
    case StatFormat::Dta: check(readstat_begin_writing_dta(writer, out, rowCount)); break;
    case StatFormat::Por: check(readstat_begin_writing_por(writer, out, rowCount)); break;
    case StatFormat::Xpt: check(readstat_begin_writing_xport(writer, out, rowCount)); break;
  }
  for (const auto& row : rows) {
    check(readstat_begin_row(writer));
    for (size_t i = 0; i < row.size(); ++i) {
      readstat_variable_t* variable = added[i];
      if (const auto* number = std::get_if<double>(&row[i])) {
        check(readstat_insert_double_value(writer, variable, *number));
      } else if (const auto* text = std::get_if<std::string>(&row[i])) {
        check(readstat_insert_string_value(writer, variable, text->c_str()));
      } else if (const auto* tagged = std::get_if<TaggedMissing>(&row[i])) {
        check(readstat_insert_tagged_missing_value(writer, variable, tagged->tag));
      } else {
        check(readstat_insert_missing_value(writer, variable));
      }
    }
    check(readstat_end_row(writer));
  }
  check(readstat_end_writing(writer));
  readstat_writer_free(writer);
  std::fclose(out);
}

}  // namespace qora::testing_support
