// What a pseudo console gives back is not the bytes its program wrote but
// a rendering of the console's screen, control sequences and all; this
// reads the screen's text from it.  Apart from the console's code, so that
// its tests run where no console does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>

namespace harness {

// The text of the rendered screen: control sequences dropped, except that a
// move of the cursor n columns forward, the rendering of trailing blanks,
// is read as n blanks.  Sequences may be split between reads.
class Screen {
public:
	// Appends to text what the n bytes at p show.
	void read(const char *p, std::size_t n, std::string &text)
	{
		for (const char *end = p + n; p != end; ++p)
			take(*p, text);
	}

private:
	enum class State { Text, Escape, EscapeIntermediate, Csi, Osc, OscEscape };
	State state_ = State::Text;
	std::string params_;

	void take(char c, std::string &text)
	{
		switch (state_) {
		case State::Text:
			if (c == '\x1b')
				state_ = State::Escape;
			else
				text += c;
			return;
		case State::Escape:
			params_.clear();
			state_ = c == '['                 ? State::Csi
			         : c == ']'               ? State::Osc
			         : c >= 0x20 && c <= 0x2f ? State::EscapeIntermediate
			                                  : State::Text;
			return;
		case State::EscapeIntermediate:
			if (c < 0x20 || c > 0x2f)
				state_ = State::Text;
			return;
		case State::Csi:
			if (c >= 0x20 && c <= 0x3f) {
				params_ += c;
				return;
			}
			if (c == 'C')
				text.append(static_cast<std::size_t>(std::max(1, std::atoi(params_.c_str()))), ' ');
			state_ = State::Text;
			return;
		case State::Osc:
			if (c == '\a')
				state_ = State::Text;
			else if (c == '\x1b')
				state_ = State::OscEscape;
			return;
		case State::OscEscape:
			state_ = c == '\\' ? State::Text : State::Osc;
			return;
		}
	}
};

} // namespace harness
