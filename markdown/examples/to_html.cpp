// Markdown on standard input, HTML on standard output, every extension on.
#include <iostream>
#include <iterator>
#include <string>

#include <markdown/html.hpp>

int main() {
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  std::cout << markdown::to_html(text, markdown::Options::all());
}
