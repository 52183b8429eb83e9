#!/usr/bin/env perl
# Checks that each link within a page of documentation, "[text](#anchor)",
# leads to one of its headings, and that each link to a section of another
# Markdown page, "[text](path.md#anchor)" (a path from the page's folder),
# leads to one of that page's. A heading's anchor is made as GitHub makes
# it: the text in lower case, without punctuation but hyphens and
# underscores, each blank a hyphen. Lines in fenced blocks, whose fences may
# be indented, are not headings.
#
#   check_page_links.pl PAGE
use strict;
use warnings;
use File::Basename qw(dirname);

my ($page) = @ARGV;
die "usage: check_page_links.pl PAGE\n" unless defined $page;

sub page_lines {
    my ($path) = @_;
    open(my $in, '<:encoding(UTF-8)', $path) or return;
    my @lines = <$in>;
    s/\r?\n\z// for @lines;
    return @lines;
}

# The anchors of a page's headings.
sub anchors_of {
    my @lines = @_;
    my %anchors;
    my $fenced = 0;
    for my $line (@lines) {
        if ($line =~ /^ *```/) {
            $fenced = !$fenced;
            next;
        }
        next if $fenced || $line !~ /^#+\s+(.*?)\s*$/;
        (my $anchor = lc $1) =~ s/[^\w\- ]//g;
        $anchor =~ tr/ /-/;
        $anchors{$anchor} = 1;
    }
    return \%anchors;
}

my @lines = page_lines($page) or die "cannot read $page: $!\n";
my %anchors = %{ anchors_of(@lines) };
my %other;    # another page's path => its anchors, or undef when it cannot be read

my ($links, $failures) = (0, 0);
my $fenced = 0;
for my $n (0 .. $#lines) {
    if ($lines[$n] =~ /^ *```/) {
        $fenced = !$fenced;
        next;
    }
    next if $fenced;
    while ($lines[$n] =~ /\]\(([^)\s:]*\.md)?#([^)\s]+)\)/g) {
        my ($target, $anchor) = ($1, $2);
        $links++;
        if (!defined $target) {
            next if $anchors{$anchor};
            print STDERR "$page:", $n + 1, ": no heading has the anchor #$anchor\n";
            $failures++;
            next;
        }
        my $path = dirname($page) . "/$target";
        if (!exists $other{$path}) {
            my @other_lines = page_lines($path);
            $other{$path} = @other_lines ? anchors_of(@other_lines) : undef;
        }
        if (!defined $other{$path}) {
            print STDERR "$page:", $n + 1, ": no page $target to link to\n";
            $failures++;
        } elsif (!$other{$path}{$anchor}) {
            print STDERR "$page:", $n + 1, ": no heading of $target has the anchor #$anchor\n";
            $failures++;
        }
    }
}
print "$links links to headings checked\n" if $failures == 0;
exit($failures == 0 ? 0 : 1);
