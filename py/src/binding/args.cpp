/*
 * Matches a Python call's arguments to an ArgSpec and fills an Args with borrowed object pointers,
 * one slot per parameter. parse_args first copies the positional tuple into the leading slots,
 * then places each keyword by name, and finally gathers every unfilled required positional
 * parameter into one TypeError. A rejected call returns a PendingError whose message follows the
 * interpreter's wording, built with shown_name and join_names.
 */
#include "binding/args.hpp"

#include <vector>

#include <brimsel_core/fault.hpp>
#include "binding/text.hpp"

namespace _tolvane_py::binding {

// Prefixes the class name with a dot when class_name is non-null, so name "f" in class "A" shows
// as "A.f()".
std::string ArgSpec::shown_name() const {
    std::string out;
    if (class_name != nullptr) {
        out += class_name;
        out += '.';
    }
    out += name;
    out += "()";
    return out;
}

namespace {

// 'a' / 'a' and 'b' / 'a', 'b', and 'c'
std::string join_names(const std::vector<const char*>& names) {
    // Two names get no comma and three or more get a serial comma: for a, b, c the separators are
    // ", " and then ", and ".
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            if (names.size() > 2) out += ',';
            out += ' ';
            if (i + 1 == names.size()) out += "and ";
        }
        out += '\'';
        out += names[i];
        out += '\'';
    }
    return out;
}

}  // namespace

PyResult<Args> parse_args(const ArgSpec& spec, PyObject* args, PyObject* kwargs) {
    // Args holds kMaxParameters slots, so a larger spec is an internal fault rather than a user
    // TypeError.
    if (spec.count() > kMaxParameters) brimsel_core::fault("too many parameters in " + spec.shown_name());
    Args out(spec);
    const std::size_t n_positional = spec.positional.size();

    // A null tuple counts as no positionals; a negative size means Python has already set an
    // error, which is fetched.
    const Py_ssize_t given_signed = args != nullptr ? PyTuple_Size(args) : 0;
    if (given_signed < 0) return PendingError::fetch();
    const auto given = static_cast<std::size_t>(given_signed);
    // E.g. required 1 of 3 positionals with 4 given yields "takes from 1 to 3 positional arguments
    // but 4 were given".
    if (given > n_positional) {
        std::string message = spec.shown_name() + " takes ";
        if (spec.required == n_positional) {
            message += std::to_string(n_positional);
        } else {
            message += "from " + std::to_string(spec.required) + " to " + std::to_string(n_positional);
        }
        message += " positional arguments but " + std::to_string(given) + (given == 1 ? " was" : " were") + " given";
        return PendingError::type_error(std::move(message));
    }
    for (std::size_t i = 0; i < given; ++i) out.set(i, PyTuple_GetItem(args, static_cast<Py_ssize_t>(i)));

    if (kwargs != nullptr) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &key, &value)) {
            std::optional<std::size_t> slot;
            // Keys that are not strings, or match no name, fall through to the unexpected-keyword
            // error; keyword-only names are searched first and the first match wins.
            if (PyUnicode_Check(key)) {
                for (std::size_t k = 0; k < spec.keyword_only.size() && !slot; ++k)
                    if (PyUnicode_CompareWithASCIIString(key, spec.keyword_only[k]) == 0) slot = n_positional + k;
                for (std::size_t p = 0; p < n_positional && !slot; ++p)
                    if (PyUnicode_CompareWithASCIIString(key, spec.positional[p]) == 0) slot = p;
            }
            if (!slot)
                return PendingError::type_error(spec.shown_name() + " got an unexpected keyword argument '" +
                                                str_of(key) + "'");
            // Dict keys are unique, so this fires when a keyword names a parameter the tuple
            // already filled.
            if (out.object(*slot) != nullptr)
                return PendingError::type_error(spec.shown_name() + " got multiple values for argument '" +
                                                spec.parameter(*slot) + "'");
            out.set(*slot, value);
        }
    }

    // Only the first `required` slots are checked, since keyword-only parameters are never
    // required; all missing names go into one message.
    std::vector<const char*> missing;
    for (std::size_t p = 0; p < spec.required; ++p)
        if (out.object(p) == nullptr) missing.push_back(spec.positional[p]);
    if (!missing.empty())
        return PendingError::type_error(spec.shown_name() + " missing " + std::to_string(missing.size()) +
                                        " required positional " + (missing.size() == 1 ? "argument" : "arguments") +
                                        ": " + join_names(missing));
    return out;
}

}  // namespace _tolvane_py::binding
