// The settings form's editing pass fed a mix of typing, movement and Ctrl+Home by the
// scripted host; one pass per iteration, ended by Esc.
#include "bench/engine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "console/console.h"
#include "form/form.h"
#include "settings/settings.h"
#include "support/scripted_host.h"

namespace bench {

namespace {

// One pass's keys, Esc not counted: to security level 0, a field's worth of typing on into
// level 1, movement all over the form, a drive letter, and every field blanked.
std::vector<uint16_t> key_mix() {
    using namespace console;
    std::vector<uint16_t> keys = {KEY_HOME, KEY_TAB, KEY_TAB, KEY_TAB, KEY_TAB};
    for (const char* p = "Confidential records, staff"; *p; ++p) keys.push_back(uint8_t(*p));
    for (const char* p = "Anyone"; *p; ++p) keys.push_back(uint8_t(*p));
    keys.insert(keys.end(), {KEY_DOWN, KEY_DOWN, KEY_TAB, KEY_UP, KEY_HOME, KEY_DOWN, KEY_DOWN,
                             KEY_TAB, KEY_HOME, 'D', KEY_TAB, KEY_TAB, KEY_END, KEY_CTRL_HOME});
    return keys;
}

void demo_settings() {
    settings::TargetSettings& t = settings::target_settings;
    t.cataloging_drive = 'C';
    t.lines_per_page = 66;
    t.auto_label = 0;
    t.label_spacing = 1;
    std::strcpy(t.catalog_filename, "CATALOG");
    const char* levels[4] = {"Public", "Staff", "Manager", "Owner"};
    for (int i = 0; i < 4; ++i) std::strcpy(t.security_level[i], levels[i]);
}

void settings_form_keys(benchmark::State& state) {
    support::ScriptedHost host;
    pc::machine().reset(&host);
    settings::reset_program_state();
    demo_settings();
    settings::build_field_texts();
    const std::vector<uint16_t> mix = key_mix();
    for (auto _ : state) {
        form::draw_form(settings::form_head);
        for (uint16_t k : mix) host.key(k);
        host.key(console::KEY_ESC);
        benchmark::DoNotOptimize(form::edit_form(settings::form_head));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mix.size() + 1));
    pc::machine().reset(nullptr);
}

// Keeps the median of the repetitions and prints nothing.
class MedianReporter : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) keys_per_second = it->second.value;
        }
    }
    double keys_per_second = 0;
};

}  // namespace

EngineFigures run_engine_benchmark() {
    benchmark::RegisterBenchmark("settings_form_keys", settings_form_keys)
        ->MinTime(0.3)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    EngineFigures f;
    f.keys_per_second = reporter.keys_per_second;
    if (f.keys_per_second > 0) f.ns_per_key = 1e9 / f.keys_per_second;
    return f;
}

}  // namespace bench
