#!/usr/bin/env perl
# Checks that each link within a page of documentation, "[text](#anchor)",
# leads to one of its headings. A heading's anchor is made as GitHub makes
# it: the text in lower case, without punctuation but hyphens and
# underscores, each blank a hyphen. Lines in fenced blocks are not headings.
#
#   check_page_links.pl PAGE
use strict;
use warnings;

my ($page) = @ARGV;
die "usage: check_page_links.pl PAGE\n" unless defined $page;
open(my $in, '<:encoding(UTF-8)', $page) or die "cannot read $page: $!\n";
my @lines = <$in>;
s/\r?\n\z// for @lines;

my %anchors;
my $fenced = 0;
for my $line (@lines) {
    if ($line =~ /^```/) {
        $fenced = !$fenced;
        next;
    }
    next if $fenced || $line !~ /^#+\s+(.*?)\s*$/;
    (my $anchor = lc $1) =~ s/[^\w\- ]//g;
    $anchor =~ tr/ /-/;
    $anchors{$anchor} = 1;
}

my ($links, $failures) = (0, 0);
$fenced = 0;
for my $n (0 .. $#lines) {
    if ($lines[$n] =~ /^```/) {
        $fenced = !$fenced;
        next;
    }
    next if $fenced;
    while ($lines[$n] =~ /\]\(#([^)\s]+)\)/g) {
        $links++;
        next if $anchors{$1};
        print STDERR "$page:", $n + 1, ": no heading has the anchor #$1\n";
        $failures++;
    }
}
print "$links links to headings checked\n" if $failures == 0;
exit($failures == 0 ? 0 : 1);
