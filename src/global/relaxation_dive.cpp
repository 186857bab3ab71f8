// The dive on the relaxation, with GLPK's simplex kept warm from node to node: fixing a filling
// lowers the rows' demands and shuts the columns that no longer fit, a step back restores them.
#include "global/relaxation_dive.hpp"

#ifdef TREVISK_HAVE_GLPK
#include <glpk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#endif

#ifdef TREVISK_HAVE_GLPK
namespace {

// Several fillings join each round of the column generation, as in the relaxation's own.
constexpr std::size_t columns_per_round = 16;
// The limited discrepancy search: at most this many times a dive takes another filling than the
// most used one, and only at the first nodes of the dive (deeper, a step back rarely helps and
// the subtree is large).
constexpr std::uint64_t most_discrepancies = 3;
constexpr std::size_t discrepancy_depth = 2;
// A filling counts as used above this share of a medium; the media count the relaxation
// allows is rounded with the other (the simplex's rounding).
constexpr double used_tolerance = 1e-6;
constexpr double bound_tolerance = 1e-6;

struct problem_deleter {
    void operator()(glp_prob* p) const { glp_delete_prob(p); }
};

using filling_takes = std::vector<std::pair<std::size_t, std::uint64_t>>;

struct dive_state {
    const std::vector<unit_kind>& kinds;
    std::uint64_t capacity = 0, media = 0;
    std::vector<unit_kind> left;  // the kinds with the counts still to place
    std::unique_ptr<glp_prob, problem_deleter> lp;
    std::vector<medium_pattern> columns;  // column j + 1 of lp
    std::set<filling_takes> known;        // the columns' fillings, so none is added twice
    std::vector<medium_pattern> fixed;    // one per medium
    search_budget& budget;
    std::uint64_t first_step = 0, step_limit = 0, seed = 0;
    std::size_t first_try = 0;  // the filling the first node takes first, by its rank
    std::uint64_t fixed_media() const { return fixed.size(); }
    bool out_of_steps() const {
        return budget.steps() - first_step > step_limit || budget.limit_reached();
    }
};

int milliseconds_left(const search_budget& budget) {
    return static_cast<int>(std::min(budget.seconds_left() * 1000, 1e9)) + 1;
}

void add_column(dive_state& d, medium_pattern p) {
    if (!d.known.insert(p.takes).second) return;
    const int col = glp_add_cols(d.lp.get(), 1);
    glp_set_col_bnds(d.lp.get(), col, GLP_LO, 0.0, 0.0);
    glp_set_obj_coef(d.lp.get(), col, 1.0);
    std::vector<int> rows(1);  // GLPK counts from 1 and ignores element 0
    std::vector<double> counts(1);
    for (const auto& [kind, count] : p.takes) {
        rows.push_back(static_cast<int>(kind) + 1);
        counts.push_back(static_cast<double>(count));
    }
    glp_set_mat_col(d.lp.get(), col, static_cast<int>(rows.size() - 1), rows.data(), counts.data());
    d.columns.push_back(std::move(p));
}

bool fits_left(const medium_pattern& p, const std::vector<unit_kind>& left) {
    for (const auto& [kind, count] : p.takes) {
        if (count > left[kind].count) return false;
    }
    return true;
}

// The units a priced filling leaves out (those the duals value at 0) fill its room, largest
// first: the filling is worth as much and covers more.
void complete_filling(medium_pattern& p, const dive_state& d) {
    std::vector<std::uint64_t> take(d.kinds.size(), 0);
    std::uint64_t room = d.capacity;
    for (const auto& [kind, count] : p.takes) {
        take[kind] = count;
        room -= count * d.kinds[kind].size;
    }
    for (std::size_t k = 0; k < d.kinds.size() && room > 0; ++k) {
        const std::uint64_t more = std::min(d.left[k].count - take[k], room / d.kinds[k].size);
        take[k] += more;
        room -= more * d.kinds[k].size;
    }
    p.takes.clear();
    for (std::size_t k = 0; k < take.size(); ++k) {
        if (take[k] > 0) p.takes.push_back({k, take[k]});
    }
}

// The rows ask for the units left; a column that no longer fits them is held at 0.
void sync_bounds(dive_state& d) {
    for (std::size_t i = 0; i < d.left.size(); ++i) {
        glp_set_row_bnds(d.lp.get(), static_cast<int>(i) + 1, GLP_LO,
                         static_cast<double>(d.left[i].count), 0.0);
    }
    for (std::size_t j = 0; j < d.columns.size(); ++j) {
        const int col = static_cast<int>(j) + 1;
        if (fits_left(d.columns[j], d.left)) {
            glp_set_col_bnds(d.lp.get(), col, GLP_LO, 0.0, 0.0);
        } else {
            glp_set_col_bnds(d.lp.get(), col, GLP_FX, 0.0, 0.0);
        }
    }
}

// First-fit decreasing over the units left (kinds are largest first). Its media become columns,
// so the relaxation always has a solution; true when they are few enough to finish the dive.
bool first_fit_finishes(dive_state& d) {
    std::vector<std::vector<std::uint64_t>> media;  // counts per kind
    std::vector<std::uint64_t> room;
    for (std::size_t k = 0; k < d.left.size(); ++k) {
        for (std::uint64_t n = 0; n < d.left[k].count; ++n) {
            std::size_t b = 0;
            while (b < room.size() && room[b] < d.kinds[k].size) ++b;
            if (b == room.size()) {
                room.push_back(d.capacity);
                media.emplace_back(d.kinds.size(), 0);
            }
            room[b] -= d.kinds[k].size;
            ++media[b][k];
        }
    }
    d.budget.spend(room.size() * d.kinds.size() / 64 + 1);
    std::vector<medium_pattern> made;
    for (const auto& counts : media) {
        medium_pattern p;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            if (counts[k] > 0) p.takes.push_back({k, counts[k]});
        }
        made.push_back(std::move(p));
    }
    const bool finishes = d.fixed_media() + made.size() <= d.media;
    if (finishes) {
        d.fixed.insert(d.fixed.end(), made.begin(), made.end());
    } else {
        for (medium_pattern& p : made) add_column(d, std::move(p));
    }
    return finishes;
}

// Column generation at a node: the relaxation over the units left, solved to its optimum (the
// pricing is exact). False when the steps or the clock ran out or the simplex failed.
bool solve_node(dive_state& d, double& media_needed) {
    sync_bounds(d);
    glp_smcp options;
    glp_init_smcp(&options);
    options.msg_lev = GLP_MSG_OFF;
    std::vector<double> values(d.kinds.size());
    const std::uint64_t rows = d.kinds.size();
    // After the fixing the last basis stays dual feasible: the dual simplex goes on from it;
    // once new columns join, the primal one.
    options.meth = GLP_DUALP;
    while (!d.out_of_steps()) {
        options.tm_lim = milliseconds_left(d.budget);
        const int iterations = glp_get_it_cnt(d.lp.get());
        if (glp_simplex(d.lp.get(), &options) != 0 || glp_get_status(d.lp.get()) != GLP_OPT) {
            return false;
        }
        options.meth = GLP_PRIMAL;
        // An iteration touches every row and prices every column.
        d.budget.spend((rows + d.columns.size()) *
                       static_cast<std::uint64_t>(glp_get_it_cnt(d.lp.get()) - iterations + 1));
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = d.left[i].count == 0
                            ? 0.0
                            : std::max(0.0, glp_get_row_dual(d.lp.get(), static_cast<int>(i) + 1));
        }
        std::vector<medium_pattern> found =
            most_valuable_patterns(d.left, values, d.capacity, columns_per_round, 1.0, d.budget);
        if (d.out_of_steps()) return false;
        // Fillings worth a hair more than a medium may already be columns the simplex counts as
        // priced out within its tolerance: then no column is new and the node is solved.
        const std::size_t before = d.columns.size();
        for (medium_pattern& p : found) {
            if (p.value <= 1 + 1e-9) break;
            complete_filling(p, d);
            add_column(d, std::move(p));
        }
        if (d.columns.size() == before) {
            media_needed = glp_get_obj_val(d.lp.get());
            return true;
        }
    }
    return false;
}

std::uint64_t load_of(const medium_pattern& p, const std::vector<unit_kind>& kinds) {
    std::uint64_t load = 0;
    for (const auto& [kind, count] : p.takes) load += count * kinds[kind].size;
    return load;
}

// The columns the node's solution uses that may still be part of a packing (their free space
// within what the media left can spare), most used first, then fullest (ties in an order drawn
// from the seed), without those barred by the steps back above.
std::vector<std::pair<std::size_t, double>> used_columns(const dive_state& d,
                                                         const std::vector<std::size_t>& barred) {
    std::uint64_t units_left = 0;
    for (const unit_kind& k : d.left) units_left += k.count * k.size;
    const std::uint64_t spare = (d.media - d.fixed_media()) * d.capacity - units_left;
    std::vector<std::pair<std::size_t, double>> used;
    for (std::size_t j = 0; j < d.columns.size(); ++j) {
        const double x = glp_get_col_prim(d.lp.get(), static_cast<int>(j) + 1);
        if (x > used_tolerance && fits_left(d.columns[j], d.left) &&
            d.capacity - load_of(d.columns[j], d.kinds) <= spare &&
            std::find(barred.begin(), barred.end(), j) == barred.end()) {
            used.push_back({j, x});
        }
    }
    const auto tie = [&](std::size_t j) {
        std::uint64_t h = (j + 1) * 0x9e3779b97f4a7c15ull ^ d.seed;
        h ^= h >> 31;
        return d.seed == 0 ? j : static_cast<std::size_t>(h * 0xbf58476d1ce4e5b9ull);
    };
    std::sort(used.begin(), used.end(), [&](const auto& a, const auto& b) {
        if (std::abs(a.second - b.second) > used_tolerance) return a.second > b.second;
        const std::uint64_t la = load_of(d.columns[a.first], d.kinds);
        const std::uint64_t lb = load_of(d.columns[b.first], d.kinds);
        if (la != lb) return la > lb;
        return tie(a.first) < tie(b.first);
    });
    return used;
}

// Fixes copies of column j: as many as the solution uses whole (at least one), as far as the
// units left and the media allow.
void fix_column(dive_state& d, std::size_t j, double used) {
    const medium_pattern& p = d.columns[j];
    std::uint64_t copies =
        std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::floor(used + used_tolerance)));
    copies = std::min(copies, d.media - d.fixed_media());
    for (const auto& [kind, count] : p.takes) copies = std::min(copies, d.left[kind].count / count);
    for (const auto& [kind, count] : p.takes) d.left[kind].count -= copies * count;
    d.fixed.insert(d.fixed.end(), copies, p);
}

bool all_placed(const dive_state& d) {
    return std::all_of(d.left.begin(), d.left.end(),
                       [](const unit_kind& k) { return k.count == 0; });
}

bool dive(dive_state& d, std::size_t depth, std::uint64_t discrepancies,
          std::vector<std::size_t> barred) {
    if (all_placed(d)) return true;
    if (d.out_of_steps() || d.fixed_media() >= d.media) return false;
    if (first_fit_finishes(d)) return true;
    double media_needed = 0;
    if (!solve_node(d, media_needed)) return false;
    const double room = static_cast<double>(d.media - d.fixed_media());
    if (media_needed > room + bound_tolerance) return false;
    std::vector<std::pair<std::size_t, double>> used = used_columns(d, barred);
    if (depth == 0 && d.first_try < used.size()) {
        std::rotate(used.begin(), used.begin() + static_cast<std::ptrdiff_t>(d.first_try),
                    used.begin() + static_cast<std::ptrdiff_t>(d.first_try) + 1);
    }
    const std::vector<unit_kind> left = d.left;
    const std::size_t fixed = d.fixed.size();
    const std::size_t tries =
        depth < discrepancy_depth ? std::min<std::size_t>(used.size(), discrepancies + 1) : 1;
    for (std::size_t t = 0; t < tries && t < used.size(); ++t) {
        fix_column(d, used[t].first, used[t].second);
        if (dive(d, depth + 1, discrepancies - t, barred)) return true;
        d.left = left;
        d.fixed.resize(fixed);
        if (d.out_of_steps()) return false;
        barred.push_back(used[t].first);  // the next try must not take it again
    }
    return false;
}

}  // namespace

bool dive_for_media(const std::vector<unit_kind>& kinds, std::uint64_t capacity,
                    std::uint64_t media, const std::vector<medium_pattern>& start,
                    std::uint64_t step_limit, std::uint64_t seed, std::size_t first_try,
                    search_budget& budget, std::vector<medium_pattern>& fillings) {
    dive_state d{kinds,
                 capacity,
                 media,
                 kinds,
                 std::unique_ptr<glp_prob, problem_deleter>(glp_create_prob()),
                 {},
                 {},
                 {},
                 budget,
                 budget.steps(),
                 step_limit,
                 seed,
                 first_try};
    glp_set_obj_dir(d.lp.get(), GLP_MIN);
    glp_add_rows(d.lp.get(), static_cast<int>(kinds.size()));
    for (const medium_pattern& p : start) add_column(d, p);
    if (!dive(d, 0, most_discrepancies, {})) return false;
    fillings = std::move(d.fixed);
    return true;
}

void release_dive_thread() {
    glp_free_env();
}

#else

void release_dive_thread() {}

bool dive_for_media(const std::vector<unit_kind>&, std::uint64_t, std::uint64_t,
                    const std::vector<medium_pattern>&, std::uint64_t, std::uint64_t, std::size_t,
                    search_budget&, std::vector<medium_pattern>&) {
    return false;
}

#endif
