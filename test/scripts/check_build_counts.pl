#!/usr/bin/env perl
# Checks the line counts a page gives for the builds of one program.
#
# 1. A row "| `PROGRAM` | ... | N ..." gives the whole run's length: N is the
#    number of lines of the run named PROGRAM (PROGRAM.X.expected, X the
#    input's name taken from the runs given).
# 2. A row "| [`CHECK`](#...) | statement | A-B | N1 | N2 | N3 |" gives, for
#    lines A to B of the run with elision, how many lines each build writes
#    in their place: the first number of each count's cell. A build without
#    elision adds lines to that run; an added line belongs to the lines just
#    before it. Every added line must belong to some row: the rows name all
#    the places where the builds differ.
#
#   check_build_counts.pl PAGE GOLDEN_FOLDER ELIDED CXX17_NO_ELISION CXX14_NO_ELISION
use strict;
use warnings;
use FindBin;
use lib $FindBin::RealBin;
use TextLines qw(read_lines);

my ($page, $golden, @names) = @ARGV;
die "usage: check_build_counts.pl PAGE GOLDEN_FOLDER ELIDED CXX17_NO_ELISION CXX14_NO_ELISION\n"
    unless @names == 3;
my %run = map { $_ => [read_lines("$golden/$_.expected")] } @names;
my $base = $run{ $names[0] };

# For each line of a variant run, the base run's line (from 1) it is, or for
# an added line the base line it follows (0 before the first). Each base
# line is matched, from the end, to the last equal line left, so that an
# added line goes with the lines before it: the copy's destructor stands
# before the later death of the same value. Null if the base run does not
# stand in the variant.
sub follows {
    my ($variant) = @_;
    my @matched;
    my $j = $#$variant;
    for my $i (reverse 0 .. $#$base) {
        $j-- while $j >= 0 && $variant->[$j] ne $base->[$i];
        return undef if $j < 0;
        $matched[$j--] = $i + 1;
    }
    my ($last, @follows) = (0);
    for my $k (0 .. $#$variant) {
        $last = $matched[$k] if defined $matched[$k];
        push @follows, [$last, defined $matched[$k] ? 0 : 1];
    }
    return \@follows;
}

my %follows;
for my $name (@names[1, 2]) {
    $follows{$name} = follows($run{$name}) or die "$page: $names[0].expected does not stand in $name.expected\n";
}

my @page = read_lines($page);
my ($totals, $rows, $failures) = (0, 0, 0);
my %claimed;    # variant name => { line of it => 1 } for its added lines some row holds
for my $n (0 .. $#page) {
    my $at = "$page:" . ($n + 1);
    if ($page[$n] =~ /^\|\s*`([a-z0-9-]+)`\s*\|.*\|\s*([0-9]+)[^|]*\|\s*$/) {
        my ($program, $said) = ($1, $2);
        my ($name) = grep { /^\Q$program\E\.[^.]+$/ } @names or next;
        my $lines = @{ $run{$name} };
        if ($lines != $said) {
            print STDERR "$at: $name.expected has $lines lines, not $said\n";
            $failures++;
        }
        $totals++;
        next;
    }
    next unless $page[$n] =~ /^\|\s*\[`(\w+)`\]\(#[^)]*\)\s*\|[^|]*\|\s*([0-9]+)-([0-9]+)\s*\|(.*)\|\s*$/;
    my ($check, $first, $last, $rest) = ($1, $2, $3, $4);
    my @said = map { /([0-9]+)/ ? $1 : undef } split /\|/, $rest;
    die "$at: a row of counts needs three cells with a number each\n" unless @said == 3 && !grep { !defined } @said;
    $rows++;
    for my $i (0 .. 2) {
        my $name = $names[$i];
        my $lines;
        if ($i == 0) {
            $lines = $last - $first + 1;
        } else {
            my @in = grep { $follows{$name}[$_][0] >= $first && $follows{$name}[$_][0] <= $last } 0 .. $#{ $run{$name} };
            $claimed{$name}{$_} = 1 for grep { $follows{$name}[$_][1] } @in;
            $lines = @in;
        }
        if ($lines != $said[$i]) {
            print STDERR "$at: $check: $name.expected writes $lines lines for lines $first-$last of "
                . "$names[0].expected, not $said[$i]\n";
            $failures++;
        }
    }
}
die "$page: no rows of counts found\n" unless $rows;
for my $name (@names[1, 2]) {
    for my $k (0 .. $#{ $run{$name} }) {
        next unless $follows{$name}[$k][1] && !$claimed{$name}{$k};
        print STDERR "$page: line ", $k + 1, " of $name.expected ('$run{$name}[$k]') is added where no row counts it\n";
        $failures++;
    }
}
print "$rows rows and $totals totals of lines checked against the runs\n" if $failures == 0;
exit($failures == 0 ? 0 : 1);
