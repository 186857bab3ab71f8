// Column generation over the fillings of one medium, with GLPK's simplex for the restricted
// relaxation (warm-started: each round adds a few columns to the last basis).
#include "global/relaxation_lp.hpp"

#include <algorithm>
#include <cmath>

#ifdef TREVISK_HAVE_GLPK
#include <glpk.h>

#include <memory>
#include <set>
#endif

bool master_lp_available() {
#ifdef TREVISK_HAVE_GLPK
    return true;
#else
    return false;
#endif
}

#ifdef TREVISK_HAVE_GLPK
namespace {

struct problem_deleter {
    void operator()(glp_prob* p) const { glp_delete_prob(p); }
};

// Several fillings join each round: fewer rounds, and each round's simplex call costs about the
// same whatever it adds.
constexpr std::size_t columns_per_round = 16;

// GLPK's own clock limit: the run's deadline, so that it only ever stops a call at the time limit.
int milliseconds_left(const search_budget& budget) {
    return static_cast<int>(std::min(budget.seconds_left() * 1000, 1e9)) + 1;
}

// Adds a filling as a column, with more (row, coefficient) entries in extra.
int add_column(glp_prob* lp, const medium_pattern& p,
               const std::vector<std::pair<int, double>>& extra = {}) {
    const int col = glp_add_cols(lp, 1);
    glp_set_col_bnds(lp, col, GLP_LO, 0.0, 0.0);
    glp_set_obj_coef(lp, col, 1.0);
    // GLPK counts from 1 and ignores element 0.
    std::vector<int> rows(1);
    std::vector<double> counts(1);
    for (const auto& t : p.takes) {
        rows.push_back(static_cast<int>(t.first) + 1);
        counts.push_back(static_cast<double>(t.second));
    }
    for (const auto& [row, coefficient] : extra) {
        rows.push_back(row);
        counts.push_back(coefficient);
    }
    glp_set_mat_col(lp, col, static_cast<int>(rows.size() - 1), rows.data(), counts.data());
    return col;
}

}  // namespace

master_lp_result solve_master_lp(const std::vector<unit_kind>& kinds, std::uint64_t capacity,
                                 const std::vector<medium_pattern>& start, std::uint64_t step_limit,
                                 search_budget& budget) {
    master_lp_result result;
    const std::uint64_t first_step = budget.steps();
    const std::unique_ptr<glp_prob, problem_deleter> lp(glp_create_prob());
    glp_set_obj_dir(lp.get(), GLP_MIN);
    glp_add_rows(lp.get(), static_cast<int>(kinds.size()));
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        glp_set_row_bnds(lp.get(), static_cast<int>(i) + 1, GLP_LO,
                         static_cast<double>(kinds[i].count), 0.0);
    }
    std::set<std::vector<std::pair<std::size_t, std::uint64_t>>> known;  // the columns' fillings
    for (const medium_pattern& p : start) {
        add_column(lp.get(), p);
        known.insert(p.takes);
    }
    glp_smcp options;
    glp_init_smcp(&options);
    options.msg_lev = GLP_MSG_OFF;
    std::vector<double> values(kinds.size());
    while (budget.steps() - first_step <= step_limit) {
        options.tm_lim = milliseconds_left(budget);
        const int iterations = glp_get_it_cnt(lp.get());
        if (glp_simplex(lp.get(), &options) != 0 || glp_get_status(lp.get()) != GLP_OPT) {
            return result;
        }
        // A simplex iteration touches every row.
        if (budget.spend(kinds.size() *
                         static_cast<std::uint64_t>(glp_get_it_cnt(lp.get()) - iterations + 1))) {
            return result;
        }
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            values[i] = std::max(0.0, glp_get_row_dual(lp.get(), static_cast<int>(i) + 1));
        }
        const std::vector<medium_pattern> found =
            most_valuable_patterns(kinds, values, capacity, columns_per_round, 1.0, budget);
        if (budget.expired()) return result;
        // A filling worth a hair more than a medium may be a column the simplex already counts
        // as priced out within its tolerance: with no new column the relaxation is solved.
        bool added = false;
        for (const medium_pattern& p : found) {
            if (p.value > 1 + 1e-9 && known.insert(p.takes).second) {
                add_column(lp.get(), p);
                added = true;
            }
        }
        if (!added) {
            result.solved = true;
            result.media = glp_get_obj_val(lp.get());
            result.values = values;
            return result;
        }
    }
    return result;
}

namespace {

struct cover_watch {
    search_budget* budget;
    std::uint64_t first_step, step_limit;
    int rows;
    int last_count = 0;
};

// Counts the integer search's simplex iterations as work, so that where it stops does not depend
// on the machine, and stops it at the first packing found.
void watch_cover(glp_tree* tree, void* info) {
    cover_watch& w = *static_cast<cover_watch*>(info);
    if (glp_ios_reason(tree) == GLP_IBINGO) {
        glp_ios_terminate(tree);
        return;
    }
    const int count = glp_get_it_cnt(glp_ios_get_prob(tree));
    w.budget->spend(static_cast<std::uint64_t>(w.rows) *
                    static_cast<std::uint64_t>(std::max(1, count - w.last_count)));
    w.last_count = count;
    if (w.budget->expired() || w.budget->steps() - w.first_step > w.step_limit) {
        glp_ios_terminate(tree);
    }
}

}  // namespace

bool cover_with_patterns(const std::vector<unit_kind>& kinds, const std::vector<char>& needed,
                         const std::vector<medium_pattern>& patterns, std::uint64_t media,
                         std::uint64_t capacity, std::uint64_t room_needed,
                         std::uint64_t step_limit, search_budget& budget,
                         std::vector<std::uint64_t>& counts) {
    const std::unique_ptr<glp_prob, problem_deleter> ip(glp_create_prob());
    glp_set_obj_dir(ip.get(), GLP_MIN);
    const int kind_rows = static_cast<int>(kinds.size());
    // After the kinds, one row counts the media and one sums their loads.
    const int media_row = kind_rows + 1, load_row = kind_rows + 2;
    glp_add_rows(ip.get(), load_row);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        if (needed[i]) {
            glp_set_row_bnds(ip.get(), row, GLP_LO, static_cast<double>(kinds[i].count), 0.0);
        } else {
            glp_set_row_bnds(ip.get(), row, GLP_FR, 0.0, 0.0);
        }
    }
    glp_set_row_bnds(ip.get(), media_row, GLP_UP, 0.0, static_cast<double>(media));
    glp_set_row_bnds(ip.get(), load_row, GLP_UP, 0.0,
                     static_cast<double>(media) * static_cast<double>(capacity) -
                         static_cast<double>(room_needed));
    for (const medium_pattern& p : patterns) {
        double load = 0;
        for (const auto& t : p.takes) load += static_cast<double>(t.second * kinds[t.first].size);
        const int col = add_column(ip.get(), p, {{media_row, 1.0}, {load_row, load}});
        glp_set_col_kind(ip.get(), col, GLP_IV);
    }
    glp_iocp options;
    glp_init_iocp(&options);
    options.msg_lev = GLP_MSG_OFF;
    options.presolve = GLP_ON;
    // Only a packing is wanted, not the proof that it is optimal: the feasibility pump and
    // branching on the first fractional filling (in the order the fillings were listed) find one
    // several times sooner on tight lists than the default rules.
    options.fp_heur = GLP_ON;
    options.br_tech = GLP_BR_FFV;
    // The callback cannot stop it inside a long node; the clock can.
    options.tm_lim = milliseconds_left(budget);
    cover_watch watch{&budget, budget.steps(), step_limit, load_row};
    options.cb_func = watch_cover;
    options.cb_info = &watch;
    glp_intopt(ip.get(), &options);
    const int status = glp_mip_status(ip.get());
    if (status != GLP_FEAS && status != GLP_OPT) return false;
    counts.assign(patterns.size(), 0);
    for (std::size_t j = 0; j < patterns.size(); ++j) {
        counts[j] = static_cast<std::uint64_t>(
            std::llround(glp_mip_col_val(ip.get(), static_cast<int>(j) + 1)));
    }
    return true;
}

#else

master_lp_result solve_master_lp(const std::vector<unit_kind>&, std::uint64_t,
                                 const std::vector<medium_pattern>&, std::uint64_t,
                                 search_budget&) {
    return {};
}

bool cover_with_patterns(const std::vector<unit_kind>&, const std::vector<char>&,
                         const std::vector<medium_pattern>&, std::uint64_t, std::uint64_t,
                         std::uint64_t, std::uint64_t, search_budget&,
                         std::vector<std::uint64_t>&) {
    return false;
}

#endif
